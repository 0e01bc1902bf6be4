/*
 * Checks the line protocol from both ends: frames are turned into one line of JSON by encode and
 * read back by decode, and the same calls are then given faulty input that must throw
 * ProtocolError. The later tests take on what surrounds the frames, namely the version check,
 * returns cut off midway, the reader that splits a byte stream into lines, and the tables of call
 * and event shapes. The tests share only the sample frames, so they can run in any order.
 */
#include "clockkeeper/protocol.h"

#include <gtest/gtest.h>

using namespace clockproto;

namespace {

// The samples sit on the edges of the format: a string with a quote, a backslash, a line break, a
// tab and a control character, a null QString, and the largest integer allowed. Return has three
// states of its rows that must stay apart: no rows at all, an empty list, and a list whose second
// row is itself empty.
std::vector<Frame> sampleFrames() {
  return {
      Hello{1, Link::Net, 0},
      Hello{1, Link::Usb, 3},
      HelloReply{1, true, {}, 3, true, QStringLiteral("EMU0000003")},
      HelloReply{1, false, QStringLiteral("busy"), 0, false, {}},
      Call{7, QStringLiteral("SSR_SETUSERINFO"),
           {std::int64_t{1}, QStringLiteral("12"), QStringLiteral("Peña \"J\"\\\n\t\x01"), QString(),
            std::int64_t{-3}, true}},
      Call{8, QStringLiteral("CARDNUMBER"), {kMaxInteger}},
      Return{7, true, {std::int64_t{2011}, QStringLiteral("x")}, std::nullopt, {}},
      Return{9, false, {}, std::nullopt, QStringLiteral("unknown call")},
      Return{10, true, {}, std::vector<Values>{{QStringLiteral("12"), std::int64_t{1}, std::int64_t{0},
                                                QStringLiteral("2011-12-05 08:01:30"), std::int64_t{0}},
                                               {}},
             {}},
      Return{11, true, {}, std::vector<Values>{}, {}},
      Event{QStringLiteral("OnHIDNum"), {std::int64_t{4294967296}}},
      Event{QStringLiteral("OnFinger"), {}},
  };
}

} // namespace

TEST(Protocol, EveryFrameIsOneLineAndDecodesToItself) {
  for (const auto& frame : sampleFrames()) {
    const QByteArray line = encode(frame);
    ASSERT_TRUE(line.endsWith('\n'));
    // The argument with a line break inside makes this count matter. Unless encode escapes it, the
    // reader would split one frame into two lines.
    EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
    EXPECT_EQ(decode(line), frame) << line.toStdString();
  }
}

TEST(Protocol, FramesReadAsTheHeaderDocumentsThem) {
  // The comparison is with exact bytes, so a changed key order or an added space fails here even
  // though decode would still read the line.
  EXPECT_EQ(encode(Hello{1, Link::Usb, 3}), "{\"op\":\"hello\",\"proto\":1,\"link\":\"usb\",\"machine\":3}\n");
  EXPECT_EQ(encode(Call{7, QStringLiteral("GETDEVICETIME"), {std::int64_t{1}}}),
            "{\"op\":\"call\",\"id\":7,\"name\":\"GETDEVICETIME\",\"args\":[1]}\n");
  EXPECT_EQ(encode(Event{QStringLiteral("OnHIDNum"), {std::int64_t{45678}}}),
            "{\"op\":\"evt\",\"name\":\"OnHIDNum\",\"args\":[45678]}\n");
  // Another writer's key order and spacing are read as well.
  EXPECT_EQ(decode("{ \"args\": [1, true, \"a\"], \"name\": \"X\", \"id\": 3, \"op\": \"call\" }"),
            Frame(Call{3, QStringLiteral("X"), {std::int64_t{1}, true, QStringLiteral("a")}}));
}

TEST(Protocol, MalformedFramesAreRefused) {
  const char* bad[] = {
      "",
      "not json",
      "[1,2]",
      "{\"op\":\"nope\"}",
      "{\"proto\":1}",
      "{\"op\":\"hello\",\"link\":\"net\"}",
      "{\"op\":\"hello\",\"proto\":1,\"link\":\"serial\"}",
      "{\"op\":\"call\",\"id\":1,\"name\":\"\",\"args\":[]}",
      "{\"op\":\"call\",\"id\":1,\"name\":\"X\"}",
      "{\"op\":\"call\",\"id\":1.5,\"name\":\"X\",\"args\":[]}",
      "{\"op\":\"call\",\"id\":1,\"name\":\"X\",\"args\":[1.5]}",
      "{\"op\":\"call\",\"id\":1,\"name\":\"X\",\"args\":[null]}",
      "{\"op\":\"call\",\"id\":1,\"name\":\"X\",\"args\":[[1]]}",
      "{\"op\":\"call\",\"id\":1,\"name\":\"X\",\"args\":[1e300]}",
      "{\"op\":\"ret\",\"id\":1,\"ok\":1,\"out\":[]}",
      "{\"op\":\"ret\",\"id\":1,\"ok\":true,\"out\":[],\"rows\":[1]}",
      "{\"op\":\"evt\",\"args\":[]}",
  };
  // Numbers must be whole and in range, so 1.5 and 1e300 are refused as arguments, and "ok":1 does
  // not pass for a boolean. A call also needs a name that is not empty and an args list.
  for (const char* line : bad) EXPECT_THROW(decode(line), ProtocolError) << line;
  // The sample frames encode kMaxInteger itself, so the limit is inclusive and one more is the
  // first value refused.
  EXPECT_THROW(encode(Call{1, QStringLiteral("X"), {kMaxInteger + 1}}), ProtocolError);
}

TEST(Protocol, OnlyTheOwnVersionIsAccepted) {
  EXPECT_TRUE(versionAccepted(Hello{kVersion, Link::Net, 0}));
  EXPECT_FALSE(versionAccepted(Hello{kVersion + 1, Link::Net, 0}));
  EXPECT_FALSE(versionAccepted(Hello{0, Link::Usb, 1}));
}

TEST(Protocol, ACutReturnIsAPrefixOfTheWholeAndNoFrame) {
  // The empty vector gives the optional rows a value; the push_back through r.rows-> below depends
  // on it.
  Return r{4, true, {}, std::vector<Values>{}, {}};
  for (int i = 0; i < 5; ++i)
    r.rows->push_back({QString::number(i), std::int64_t{1}, std::int64_t{0}, QStringLiteral("2011-12-05 08:00:00"),
                       std::int64_t{0}});
  const QByteArray whole = encode(r);
  // These stand for no row, some rows and all five. Even with all five the cut lacks the end of
  // the frame, so decode must still throw.
  for (std::size_t k : {0u, 2u, 5u}) {
    const QByteArray cut = encodeCut(r, k);
    EXPECT_TRUE(whole.startsWith(cut)) << k;
    EXPECT_FALSE(cut.contains('\n'));
    // The time appears once in each row, so counting it counts the rows that made it into the cut.
    EXPECT_EQ(cut.count("\"2011-12-05 08:00:00\""), static_cast<qsizetype>(k));
    EXPECT_THROW(decode(cut), ProtocolError);
  }
}

TEST(Protocol, LineReaderJoinsPiecesAndRefusesOverlongLines) {
  LineReader reader(32);
  reader.append("{\"a\":");
  EXPECT_FALSE(reader.next());
  reader.append("1}\n{\"b\":2}\n{\"c\"");
  EXPECT_EQ(reader.next(), QByteArray("{\"a\":1}"));
  EXPECT_EQ(reader.next(), QByteArray("{\"b\":2}"));
  EXPECT_FALSE(reader.next());
  // The last four bytes have no line end yet: next() returns nothing for them, and hasPartial()
  // tells that state from an empty buffer.
  EXPECT_TRUE(reader.hasPartial());

  LineReader small(8);
  small.append("0123456789");
  // Ten bytes without a line end already exceed the limit of eight, so next() throws without
  // waiting for the line to finish.
  EXPECT_THROW(small.next(), ProtocolError);
  small.append("\n");
  EXPECT_THROW(small.next(), ProtocolError); // stays failed
}

TEST(Protocol, TheTablesCoverEveryClockCallAndEvent) {
  const char* names[] = {"ISTFTMACHINE", "GETSERIALNUMBER", "GETDEVICESTATUS", "GETDEVICETIME", "SETDEVICETIME",
                         "CLEARADMINISTRATORS", "ENABLEDEVICE", "REFRESHDATA", "STARTIDENTIFY", "CANCELOPERATION",
                         "REGEVENT", "PLAYVOICEBYINDEX", "READALLGLOGDATA", "SSR_GETGENERALLOGDATA",
                         "GETGENERALLOGDATASTR", "CLEARGLOG", "READALLUSERID", "READALLTEMPLATE",
                         "SSR_GETALLUSERINFO", "GETALLUSERINFO", "GETUSERINFO", "CARDNUMBER", "SETSTRCARDNUMBER",
                         "SSR_SETUSERINFO", "SETUSERINFO", "SSR_ENABLEUSER", "ENABLEUSER", "SSR_GETUSERTMPSTR",
                         "GETUSERTMPSTR", "SSR_SETUSERTMPSTR", "SETUSERTMPSTR", "SSR_DELUSERTMP", "DELUSERTMP",
                         "SSR_DELETEENROLLDATA", "DELETEENROLLDATA", "STARTENROLL", "STARTENROLLEX"};
  for (const char* n : names) EXPECT_NE(callShape(QLatin1String(n)), nullptr) << n;
  // The loop finds each name and this compares the totals, so a call added to the table must be
  // added to the list above as well.
  EXPECT_EQ(calls().size(), std::size(names));
  EXPECT_EQ(events().size(), 18u);
  // Events may share a bit, as OnAttTransaction and OnAttTransactionEx do, so the bits are joined
  // with OR and not summed. The result must fill kAllEvents exactly.
  unsigned all = 0;
  for (const auto& e : events()) all |= e.bit;
  EXPECT_EQ(all, kAllEvents);
  EXPECT_EQ(eventShape(QStringLiteral("OnAttTransactionEx"))->bit, eventShape(QStringLiteral("OnAttTransaction"))->bit);
  EXPECT_TRUE(matches(callShape(QStringLiteral("ENABLEDEVICE"))->args, {std::int64_t{1}, true}));
  // Types are compared strictly: the integer 1 does not stand in for true, and the next check
  // shows that a missing argument fails too.
  EXPECT_FALSE(matches(callShape(QStringLiteral("ENABLEDEVICE"))->args, {std::int64_t{1}, std::int64_t{1}}));
  EXPECT_FALSE(matches(callShape(QStringLiteral("ENABLEDEVICE"))->args, {std::int64_t{1}}));
  EXPECT_EQ(usbSocketPath(QStringLiteral("/run/x"), 3), QStringLiteral("/run/x/usb3.sock"));
}
