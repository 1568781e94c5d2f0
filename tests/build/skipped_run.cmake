# QV_SKIPPED_RUN: GoogleTest's closing summary of a run in which every test passed or skipped and
# at least one skipped, at the very end of the output (a note on disabled tests may follow). CTest
# shows a test whose output matches SKIP_REGULAR_EXPRESSION as skipped whatever its exit status, so
# the pattern must never match a run with a failure: GoogleTest lists the failed tests after the
# skipped ones, and a plain "[  SKIPPED ]" would turn a suite with one failing and one skipped test
# into a skipped suite and CTest's run into a pass.
set(QV_SKIPPED_RUN "\\[  PASSED  \\] [0-9]+ tests?\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]+\n)+(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")
