/*
 * Checks that MethodTrace reduces the compiler's text for a function to an upper-case class and
 * method name, and keeps a frame with that name on the call stack while it lives. The methods of
 * Tallies copy the stack while their trace is alive, so the tests can read frames that have since
 * been popped.
 */
#include "widgets/methodtrace.h"

#include "platform/errorsys.h"

#include <gtest/gtest.h>

namespace {

struct Tallies {
  std::vector<platform::TraceFrame> seen;
  int line = 0;
  void fcuenta() {
    const widgets::MethodTrace trace;
    // The trace is declared on the line just above, hence the minus one; nothing may be put
    // between the two.
    line = __LINE__ - 1;
    seen = platform::callStack();
  }
  void fclave() {
    const widgets::MethodTrace trace(platform::Trace::HoldsCredentials);
    seen = platform::callStack();
  }
};

} // namespace

TEST(MethodTrace, NamesTheClassAndMethodAsTheCompilerWritesThem) {
  struct Case {
    const char* function;
    const char* name;
  };
  const Case cases[] = {
      {"void schedules::Ttareos::fasignar()", "TTAREOS:FASIGNAR"},
      {"bool organisation::TEMPRESA::fvalidacod()", "TEMPRESA:FVALIDACOD"},
      {"void Trelojes::fgrabar()", "TRELOJES:FGRABAR"},
      {"void {anonymous}::TGrabar::fgrabar()", "TGRABAR:FGRABAR"},
      {"void (anonymous namespace)::TGrabar::fgrabar()", "TGRABAR:FGRABAR"},
      {"bool reports::{anonymous}::Tlistado::fvalida() const", "TLISTADO:FVALIDA"},
      {"void clocks::Trelojes::fevento(clocks::TCCLOCK*, int)", "TRELOJES:FEVENTO"},
      {"void a::b::c::Deep::finicio() const &", "DEEP:FINICIO"},
      {"void widgets::Grid<std::pair<int, int> >::frefresca()", "GRID:FREFRESCA"},
      {"int FCALCTARD(int, int)", "FCALCTARD"},
  };
  for (const Case& c : cases) EXPECT_EQ(widgets::traceName(c.function), c.name) << c.function;
}

TEST(MethodTrace, PushesItsFrameAtItsOwnLineForAsLongAsItLives) {
  Tallies t;
  {
    const platform::Trace outer("FUERA", 3);
    t.fcuenta();
    // fcuenta() has returned and its frame is gone, while the outer one remains.
    EXPECT_EQ(platform::callStack().size(), 1u);
  }
  ASSERT_EQ(t.seen.size(), 2u);
  // The newest frame comes first: index 0 is the method, index 1 its caller's trace.
  EXPECT_EQ(t.seen[0].routine, QStringLiteral("TALLIES:FCUENTA"));
  EXPECT_EQ(t.seen[0].line, t.line);
  EXPECT_FALSE(t.seen[0].credentials);
  EXPECT_EQ(t.seen[1].routine, QStringLiteral("FUERA"));
  EXPECT_TRUE(platform::callStack().empty());
}

TEST(MethodTrace, AMethodHoldingCredentialsSaysSoInItsFrame) {
  Tallies t;
  t.fclave();
  ASSERT_EQ(t.seen.size(), 1u);
  EXPECT_EQ(t.seen[0].routine, QStringLiteral("TALLIES:FCLAVE"));
  EXPECT_TRUE(t.seen[0].credentials);
}
