#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

// The emulator's control commands as words, for its control socket. Each
// returns what it shows (null when nothing) and throws std::invalid_argument
// with a usage text for words it cannot take. Times are written
// "yyyy-mm-dd hh:mm:ss" (one word when quoted, or two words).
//
//   punch ID [verify=N] [state=N] [workcode=N] [time=T]   a person punches
//   card NUMBER                       a card is held to the reader (OnHIDNum)
//   finger [COUNT]                    a finger is placed (OnFinger; the third
//                                     placement of an enrolment finishes it)
//   enroll-result ok|fail|short [LENGTH]  how the next enrolment finishes
//                                     (LENGTH: the template it makes)
//   enroll-auto MS|off                enrolments finish by themselves
//   raise EVENT [ARG...]              any clock event (numbers stay numbers)
//   time                              the clock's date and time
//   time set T | time offset SECONDS  set the clock's time
//   user add ID [name=] [password=] [privilege=N] [enabled=0|1] [card=N]
//   user del ID
//   template add ID FINGER TEXT | template del ID FINGER
//   log add ID T [verify=N] [state=N] [workcode=N] | log del INDEX | log clear
//   dump | calls [clear] | voice | sessions | save
//   export-dat FILE                   the log as the clock's USB file
//   refuse-connect on|off             links refuse new connections
//   fail CALL [TIMES|always] | fail clear
//   delay MS [CALL]                   answers come late (0 ends it)
//   drop-after-records K              the next log read is cut after K records
//   drop                              every session is cut now
//   drop CALL                         the link making CALL next is cut there,
//                                     before the clock acts on it
//   punch-after CALL ID [punch options]  a punch lands right after CALL
//   faults clear
namespace clockemu {

class Emulator;

QJsonValue runCommand(Emulator& emulator, const QStringList& words);

// Words of a command line: blanks separate, double quotes group.
QStringList splitWords(const QString& line);

} // namespace clockemu
