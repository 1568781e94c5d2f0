/*
 * Checks that settings survive being written to an INI file and read back by a second store, and
 * that the in-memory store gives the same typed answers. The file tests close the first store by
 * ending its scope before they reopen the file, so the values read really come from disk. Change
 * signals and the write log are checked as well.
 */
#include <gtest/gtest.h>

#include <thread>

#include <QSignalSpy>

#include "app/services/settings_store.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

TEST(QSettingsStore, KeysThatDifferOnlyInEscapedCharactersStayDistinctAfterReopening) {
    quorvane::test::TempTree tree;
    const std::string file = tree.path("settings.ini");
    // Root paths as key suffixes: QSettings alone would fold "//" and a trailing "/", and turn
    // bytes that are not UTF-8 into one replacement character.
    const std::vector<std::string> keys{
        "k::/x/y", "k::/x%2Fy", "k::\\x\\y", "k::/x\\y", "k::/Über", "k::/%C3%9Cber", "k::/a//b",
        "k::/a/b", "k::/",      "k::",       "k::/x/",   "k::/\xff", "k::/\xfe"};
    {
        QSettingsStore store(file);
        // Each key gets its own value, so if two keys fell together the earlier one would read
        // back the later one's number.
        for (std::size_t i = 0; i < keys.size(); ++i) store.setText(keys[i], "value-" + std::to_string(i));
    }
    QSettingsStore reopened(file);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(reopened.text(keys[i]), "value-" + std::to_string(i)) << keys[i];
    }
    // Never written, although "k::/x/" and "k::/x/y" were; neither may answer for it.
    EXPECT_EQ(reopened.text("k::/x"), std::nullopt);
}

TEST(QSettingsStore, TypedReadsAfterReopening) {
    quorvane::test::TempTree tree;
    const std::string file = tree.path("settings.ini");
    // The length is given because the text starts with a zero byte, which would otherwise end it.
    // The rest are characters with a meaning in INI files and a byte that is not valid UTF-8.
    const std::string bytes("\x00\xff/\n=;", 6);
    {
        QSettingsStore store(file);
        store.setInteger("ai.maximumOutputTokens", -3);
        store.setInteger("big", std::numeric_limits<std::int64_t>::max());
        store.setText("bad", "12x");
        store.setText("fraction", "1.5");
        store.setText("empty", "");
        store.setFlag("viz.mediaPreviews", true);
        store.setFlag("off", false);
        store.setData("securityScopedBookmark.activeRoot.v1", bytes);
        store.setText("doomed", "x");
        store.remove("doomed");
    }
    QSettingsStore reopened(file);
    EXPECT_EQ(reopened.integer("ai.maximumOutputTokens"), -3);
    EXPECT_EQ(reopened.integer("big"), std::numeric_limits<std::int64_t>::max());
    // The whole text must be an integer: "12x" is not read as 12, nor "1.5" as 1.
    EXPECT_EQ(reopened.integer("bad"), std::nullopt);
    EXPECT_EQ(reopened.integer("fraction"), std::nullopt);
    EXPECT_EQ(reopened.integer("empty"), std::nullopt);
    EXPECT_EQ(reopened.integer("missing"), std::nullopt);
    // An empty text is a stored value and differs from a missing key, though as an integer both
    // give none.
    EXPECT_EQ(reopened.text("empty"), "");
    EXPECT_EQ(reopened.flag("viz.mediaPreviews"), true);
    EXPECT_EQ(reopened.flag("off"), false);
    EXPECT_EQ(reopened.flag("bad"), std::nullopt);
    EXPECT_EQ(reopened.data("securityScopedBookmark.activeRoot.v1"), bytes);
    EXPECT_EQ(reopened.text("doomed"), std::nullopt);
}

TEST(QSettingsStore, TwoWritingThreadsLoseNothing) {
    quorvane::test::TempTree tree;
    const std::string file = tree.path("settings.ini");
    constexpr int kPerThread = 200;
    {
        QSettingsStore store(file);
        auto writer = [&store](const std::string& prefix) {
            for (int i = 0; i < kPerThread; ++i) {
                store.setInteger(prefix + std::to_string(i), i);
                (void)store.integer(prefix + std::to_string(i / 2));
            }
        };
        std::thread first(writer, "a/");
        std::thread second(writer, "b/");
        // Both threads use the store by reference and must end before its scope does.
        first.join();
        second.join();
    }
    QSettingsStore reopened(file);
    for (int i = 0; i < kPerThread; ++i) {
        EXPECT_EQ(reopened.integer("a/" + std::to_string(i)), i);
        EXPECT_EQ(reopened.integer("b/" + std::to_string(i)), i);
    }
}

TEST(QSettingsStore, EveryWriteAndRemovalSignalsItsKey) {
    quorvane::test::TempTree tree;
    QSettingsStore store(tree.path("settings.ini"));
    QSignalSpy spy(&store, &SettingsStore::valueChanged);
    store.setText("viz.palette", "Gedeckt");
    // Writing the same value again still signals, which makes three signals with the removal.
    store.setText("viz.palette", "Gedeckt");
    store.remove("viz.palette");
    ASSERT_EQ(spy.count(), 3);
    // The signal carries the key as the caller wrote it.
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("viz.palette"));
}

TEST(MemorySettingsStore, LogsWritesAndReadsLikeAnIniFile) {
    MemorySettingsStore store;
    store.setText("t", "12x");
    store.setInteger("i", 12);
    store.setFlag("f", true);
    store.setData("d", std::string("\x00\x01", 2));
    store.remove("t");
    EXPECT_EQ(store.integer("i"), 12);
    EXPECT_EQ(store.text("i"), "12");
    EXPECT_EQ(store.flag("f"), true);
    EXPECT_EQ(store.text("f"), "true");
    EXPECT_EQ(store.data("d"), std::string("\x00\x01", 2));
    EXPECT_EQ(store.text("t"), std::nullopt);
    using W = MemorySettingsStore::Write;
    // The log keeps each write in call order and in its text form, and a removal as an entry
    // without a value. The first write of "t" stays listed although the key is gone.
    EXPECT_EQ(store.writes(),
              (std::vector<W>{
                  {"t", "12x"}, {"i", "12"}, {"f", "true"}, {"d", std::string("\x00\x01", 2)}, {"t", std::nullopt}}));
}

} // namespace
} // namespace quorvane::app
