// The alternate API's own logic without a database: logon parameters, the escaping of the
// browse document and the resolution of item names against the objects' lists.
#include "support/config_file.h"
#include "support/errors.h"
#include "tss/browse_document.h"
#include "tss/item_names.h"
#include "tss/parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests the alternate API's logic with no database behind it: reading logon parameters, escaping
// text for the browse document, and resolving item names against the counter and instance lists of
// objects. NoSources stands in for the object sources, with no connection, no store, an empty
// configuration and its own error state. ListedObject hands fixed lists to its base whenever the
// base asks it to load them. The TssItemNames fixture builds the objects in SetUp, and each test
// resolves names against that list or replaces it first.
class NoSources final : public ObjectSources {
public:
    OracleConnection *ConnectionInUse() const override { return nullptr; }
    ConfigStore *Store() const override { return nullptr; }
    const ConfigResults &Config() const override { return config_; }
    ErrorState &Errors() const override { return errors_; }

private:
    ConfigResults config_;
    // This is mutable because Errors() is const but returns a writable reference.
    mutable ErrorState errors_;
};

// An object with fixed lists; its statement names the counter and the instance.
class ListedObject final : public CObjectInfo {
public:
    ListedObject(std::string name, std::vector<std::string> counters,
                 std::vector<std::string> instances, const ObjectSources &sources)
        : CObjectInfo(std::move(name), sources), counters_(std::move(counters)),
          instances_(std::move(instances)) {}
    std::string GetValueQuery(const std::string &counter, const std::string &instance) override {
        return "SELECT '" + counter + "' FROM '" + instance + "'";
    }
    // The fixed lists reach the base class through SetCounters and SetInstances, so resolution
    // sees exactly what each test passed in.
    void LoadCounters() override { SetCounters(counters_); }
    void LoadInstances() override { SetInstances(instances_); }

private:
    std::vector<std::string> counters_, instances_;
};

TEST(TssParameters, NamesInAnyCaseLastOneCountsOthersIgnored) {
    struct Case {
        std::vector<TssParameter> params;
        tss::Logon expected;
    };
    // Names match in any case, and both "usr" and "user" count as the user. A repeated name keeps
    // its last value. Unknown or empty names, and any pair with a null name or value, are skipped.
    const std::vector<Case> cases = {
        {{}, {"", "", ""}},
        {{{"SERVER", "s"}, {"uSr", "u"}, {"PWD", "p"}}, {"s", "u", "p"}},
        {{{"pwd", "first"}, {"pwd", "last"}}, {"", "", "last"}},
        {{{"password", "x"}, {"user", "x"}, {"servers", "x"}, {"", "x"}}, {"", "", ""}},
        {{{nullptr, "x"}, {"server", nullptr}, {"usr", "u"}}, {"", "u", ""}},
        // Letters only: a byte that folds to a letter in some locale is not one here.
        {{{"\xC5\x9Fsr", "x"}, {"us\xC5\x95", "x"}}, {"", "", ""}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &params = cases[i].params;
        const tss::Logon logon =
            tss::ReadTssParameters(params.data(), static_cast<unsigned>(params.size()));
        EXPECT_EQ(logon.server, cases[i].expected.server);
        EXPECT_EQ(logon.user, cases[i].expected.user);
        EXPECT_EQ(logon.password, cases[i].expected.password);
    }
    // A null array with a nonzero count must give an empty logon and must not be read.
    EXPECT_EQ(tss::ReadTssParameters(nullptr, 3).server, "");
}

TEST(TssBrowseDocument, EscapesMarkupButNotTheApostrophe) {
    std::string out = "x";
    // Only the double quote, ampersand, less-than and greater-than signs are replaced. The
    // apostrophe, the tab and the UTF-8 bytes pass through unchanged.
    tss::AppendEscaped(out, "a\"b&c<d>e'f\tg\xC3\xA9");
    EXPECT_EQ(out, "xa&quot;b&amp;c&lt;d&gt;e'f\tg\xC3\xA9");
    std::string raw;
    // The embedded NUL and the byte after it are kept, so escaping runs over the whole string
    // length.
    tss::AppendEscaped(raw, std::string("nul\0byte", 8));
    EXPECT_EQ(raw, std::string("nul\0byte", 8));
}

class TssItemNames : public ::testing::Test {
protected:
    // STATS has counters that are prefixes of one another ("io", "io/reads") and instances that
    // contain slashes. NONE has no instances, so its names must end with a slash and an empty
    // instance.
    void SetUp() override {
        objects_.push_back(std::make_unique<ListedObject>(
            "STATS", std::vector<std::string>{"reads", "io/reads", "io", "a/b"},
            std::vector<std::string>{"1/db", "b/1/db", "reads/x"}, sources_));
        objects_.push_back(std::make_unique<ListedObject>(
            "NONE", std::vector<std::string>{"x", "x/y"}, std::vector<std::string>{}, sources_));
    }
    NoSources sources_;
    ObjectList objects_;
};

TEST_F(TssItemNames, ResolvedAgainstTheListsNotBySplitting) {
    struct Case {
        std::string name;
        bool resolves;
        std::string object, counter, instance;
    };
    // A split is accepted only when both of its pieces are listed. For "STATS/io/reads/1/db", "io"
    // with "reads/1/db" fails and "io/reads" with "1/db" succeeds. Object names are
    // case-sensitive, and a trailing NUL byte makes the name unmatched.
    const std::vector<Case> cases = {
        {"STATS/reads/1/db", true, "STATS", "reads", "1/db"},
        {"STATS/io/reads/1/db", true, "STATS", "io/reads", "1/db"},
        // Two readings ("a/b" + "1/db", "a" + "b/1/db"): "a" is no counter, so one is left.
        {"STATS/a/b/1/db", true, "STATS", "a/b", "1/db"},
        // "io" + "reads/x" and "io/reads" + "x": only the first has a listed instance.
        {"STATS/io/reads/x", true, "STATS", "io", "reads/x"},
        {"NONE/x/", true, "NONE", "x", ""},
        {"NONE/x/y/", true, "NONE", "x/y", ""},
        {"NONE/x", false, "", "", ""},
        {"NONE/x/y", false, "", "", ""},
        {"STATS/reads/2/db", false, "", "", ""},
        {"STATS/reads/", false, "", "", ""},
        {"STATS/reads", false, "", "", ""},
        {"stats/reads/1/db", false, "", "", ""},
        {"STATS", false, "", "", ""},
        {"STATS/", false, "", "", ""},
        {"/reads/1/db", false, "", "", ""},
        {"", false, "", "", ""},
        {std::string("STATS/reads/1/db\0x", 18), false, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = tss::ResolveItemName(objects_, c.name);
        // Resolution status is asserted first, so the field checks run only on a found item.
        ASSERT_EQ(found.has_value(), c.resolves);
        if (!found)
            continue;
        EXPECT_EQ(found->object, c.object);
        EXPECT_EQ(found->counter, c.counter);
        EXPECT_EQ(found->instance, c.instance);
    }
}

// Here both splits of "a/b/c" have a listed counter and instance, and the longer counter decides.
TEST_F(TssItemNames, TheLongerCounterWinsWhenBothReadingsExist) {
    objects_.clear();
    objects_.push_back(std::make_unique<ListedObject>(
        "O", std::vector<std::string>{"a", "a/b"}, std::vector<std::string>{"b/c", "c"},
        sources_));
    const auto found = tss::ResolveItemName(objects_, "O/a/b/c");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->counter, "a/b");
    EXPECT_EQ(found->instance, "c");
}

TEST_F(TssItemNames, LongHostileNamesResolveToNothing) {
    const std::string slashes(100000, '/');
    // With a run of 100000 slashes, every split leaves an empty or unlisted piece, so the expected
    // result is simply no match.
    EXPECT_FALSE(tss::ResolveItemName(objects_, "STATS" + slashes).has_value());
    EXPECT_FALSE(tss::ResolveItemName(objects_, "STATS/reads" + slashes + "1/db").has_value());
    // The message quotes the name exactly as given, inner quote included.
    EXPECT_NE(tss::UnresolvedItemText("x\"y").find("\"x\"y\""), std::string::npos);
}

} // namespace
