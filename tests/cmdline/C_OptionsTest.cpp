/*
 * Tests the per-product keyword tables and the C_CmdArgs and C_Options objects built from them.
 * Each product name selects one lookup table and one settings table of sorted keyword rows.
 * findOption matches a word against a lookup table by longest case-insensitive prefix and returns
 * the option object inside a command line's C_Options. Further tests cover forgetall, copying a
 * command line, making one current (a separate copy that neither side's later changes reach),
 * exact debug-flag matching, and file display names that follow expandfilenames of the given or
 * current command line.
 */
#include "CmdlineEnvironment.h"
#include "cmdline/C_CmdArgs.h"
#include "cmdline/C_OptionExceptions.h"
#include "cmdline/C_Options.h"
#include "support/ScopedCurrentDirectory.h"
#include "util/U_ProductTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Indexes into kProductTable and the table functions. The tests rely on this order, for example
// cmdArgs.product().index() equals kZxc for a "ZXC" command line.
enum Product { kZxcpp = 0, kZxc = 1, kZxd = 2, kZxj = 3 };

std::vector<std::string> keywords(const C_OptionEntry* rows, std::uint32_t count)
{
    // Copies the keyword text of count rows into strings, so membership and position can be
    // checked with std::find.
    std::vector<std::string> words;
    for (std::uint32_t i = 0; i < count; ++i)
        words.push_back(rows[i].keyword);
    return words;
}

std::vector<std::string> lookupKeywords(int product)
{
    // lookupTable fills count through its reference parameter, and keywords reads exactly that
    // many rows.
    std::uint32_t count = 0;
    const C_OptionEntry* rows = C_OptionEntry::lookupTable(product, count);
    return keywords(rows, count);
}

bool contains(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Sets option from an attached value text.
void give(C_OptionBase* option, const std::string& value)
{
    // Passing attached as true makes the whole string the value, as if it had been written
    // directly after the keyword.
    std::istringstream words(value);
    option->set(words, true);
}

// The text of the option error that giving option value throws; "" when it
// throws none.
std::string errorOf(C_OptionBase* option, const std::string& value, bool attached = true)
{
    std::istringstream words(value);
    // Only C_ConfigurationException is caught. Any other exception leaves this helper and fails
    // the test.
    try {
        option->set(words, attached);
    } catch (const C_ConfigurationException& e) {
        return e.what();
    }
    return std::string();
}

} // namespace

TEST(KeywordTables, RowCountsMatchTheProductTableAndRowsAreInByteOrder)
{
    for (int i = 0; i < kProductCount; ++i) {
        SCOPED_TRACE(kProductTable[i].name);
        std::uint32_t lookupCount = 0;
        std::uint32_t settingsCount = 0;
        const C_OptionEntry* lookup = C_OptionEntry::lookupTable(i, lookupCount);
        const C_OptionEntry* settings = C_OptionEntry::settingsTable(i, settingsCount);
        ASSERT_NE(lookup, nullptr);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(lookupCount, kProductTable[i].keywordCount);
        EXPECT_EQ(settingsCount, kProductTable[i].settingsCount);
        // strcmp must be strictly negative, so a duplicate keyword fails this check just as an
        // out-of-order one does.
        for (std::uint32_t r = 1; r < lookupCount; ++r)
            EXPECT_LT(std::strcmp(lookup[r - 1].keyword, lookup[r].keyword), 0) << lookup[r].keyword;
        for (std::uint32_t r = 1; r < settingsCount; ++r)
            EXPECT_LT(std::strcmp(settings[r - 1].keyword, settings[r].keyword), 0) << settings[r].keyword;
        // Every lookup keyword starts with a lowercase letter. Mixed-case input such as "HELP"
        // therefore has to match through case folding.
        for (std::uint32_t r = 0; r < lookupCount; ++r)
            EXPECT_TRUE(lookup[r].keyword[0] >= 'a' && lookup[r].keyword[0] <= 'z') << lookup[r].keyword;
    }
    std::uint32_t count = 0;
    // An index past the last product returns null and sets count to 0. The index -1 is also
    // refused.
    EXPECT_EQ(C_OptionEntry::lookupTable(kProductCount, count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(C_OptionEntry::settingsTable(-1, count), nullptr);
}

TEST(KeywordTables, VocabularyIsInByteOrderAndSettingsRowsAreOwnKeywords)
{
// VANTREL_OPTIONS expands VANTREL_KEYWORD once per declared option. This definition keeps only the
// keyword column, so all lists every keyword in declaration order.
#define VANTREL_KEYWORD(member, keyword, Kind, defaultValue, products, listed) keyword,
    const char* const all[] = {VANTREL_OPTIONS(VANTREL_KEYWORD)};
#undef VANTREL_KEYWORD
    // Adding or removing an option changes this count, and the check below requires the
    // declarations themselves to stay in strict byte order.
    ASSERT_EQ(std::size(all), 149u);
    for (std::size_t i = 1; i < std::size(all); ++i)
        EXPECT_LT(std::strcmp(all[i - 1], all[i]), 0) << all[i];

    CmdlineEnvironment environment;
    C_CmdArgs cmdArgs("ZXCPP", 0, nullptr);
    std::uint32_t count = 0;
    const C_OptionEntry* rows = C_OptionEntry::settingsTable(kZxcpp, count);
    // apply maps a settings row to the option object it addresses in options, and that option's
    // name must equal the row's own keyword.
    for (std::uint32_t r = 0; r < count; ++r)
        EXPECT_EQ(C_OptionEntry::apply(*cmdArgs.options(), rows[r])->name(), rows[r].keyword);
}

TEST(KeywordTables, WhichProductKnowsWhat)
{
    struct Known {
        const char* word;
        bool zxcpp, zxc, zxd, zxj;
    };
    const std::vector<Known> cases = {
        {"i", true, true, false, false},          {"k+r", false, true, false, false},
        {"keywords", true, false, false, false},  {"kw", true, false, false, false},
        {"pluginpath", false, false, true, false}, {"rec", false, false, false, true},
        {"zxcppoption", true, true, true, true},  {"c++03a", true, false, false, false},
    };
    for (const Known& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(contains(lookupKeywords(kZxcpp), c.word), c.zxcpp);
        EXPECT_EQ(contains(lookupKeywords(kZxc), c.word), c.zxc);
        EXPECT_EQ(contains(lookupKeywords(kZxd), c.word), c.zxd);
        EXPECT_EQ(contains(lookupKeywords(kZxj), c.word), c.zxj);
    }
    const std::vector<std::string> zxcpp = lookupKeywords(kZxcpp);
    const auto at = [&](const char* word) { return std::find(zxcpp.begin(), zxcpp.end(), word) - zxcpp.begin(); };
    // Adjacent positions in ZXCPP's table show that no other keyword sorts between these pairs.
    EXPECT_EQ(at("c++03a") + 1, at("c++03auto"));
    EXPECT_EQ(at("cc") + 1, at("cmaf"));
    EXPECT_EQ(at("cmaf") + 1, at("completeclasses"));
}

TEST(FindOption, LongestCaseInsensitivePrefixOfTheProductsWords)
{
    CmdlineEnvironment environment;
    struct Lookup {
        int product;
        const char* text;
        const char* keyword;  // the option found, null for none
        int matched;
    };
    // matched counts the characters of text that were used. "tabstopx" gives tabstop with 7, so
    // the trailing x is left for the value. When no keyword covers the whole word, the longest
    // partial match wins: "oz" gives only with 1. "" and "-" match nothing and report 0. The same
    // text can succeed for one product and fail for another, as "qq" does.
    const std::vector<Lookup> cases = {
        {kZxcpp, "outputpath=x", "outputpath", 10},
        {kZxcpp, "opx", "outputpath", 2},
        {kZxcpp, "one", "onelineonly", 3},
        {kZxcpp, "oz", "only", 1},
        {kZxcpp, "HELP", "help", 4},
        {kZxcpp, "tabstopx", "tabstop", 7},
        {kZxcpp, "c++03autox", "c++03auto", 9},
        {kZxcpp, "keywords", "keywords", 8},
        {kZxc, "keywords", nullptr, 0},
        {kZxc, "k+r", "k+r", 3},
        {kZxc, "i/usr/include", "i", 1},
        {kZxd, "i/usr/include", nullptr, 0},
        {kZxd, "pluginpath", "pluginpath", 10},
        {kZxj, "recx", "syntaxreccmds", 3},
        {kZxcpp, "", nullptr, 0},
        {kZxcpp, "-", nullptr, 0},
        {kZxcpp, "qq", "quiet", 1},
        {kZxd, "qq", nullptr, 0},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(std::string(kProductTable[c.product].name) + " " + c.text);
        C_CmdArgs cmdArgs(kProductTable[c.product].name, 0, nullptr);
        std::uint32_t count = 0;
        const C_OptionEntry* rows = C_OptionEntry::lookupTable(c.product, count);
        // Starting at -1 shows that findOption always writes matched, including when it finds
        // nothing.
        int matched = -1;
        C_OptionBase* option = cmdArgs.findOption(c.text, matched, rows, static_cast<int>(count));
        EXPECT_EQ(matched, c.matched);
        if (!c.keyword) {
            EXPECT_EQ(option, nullptr);
            continue;
        }
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->name(), c.keyword);
    }
}

TEST(FindOption, AnAliasYieldsTheOptionItselfWhoseErrorsNameItsKeyword)
{
    CmdlineEnvironment environment;
    C_CmdArgs cmdArgs("ZXCPP", 0, nullptr);
    std::uint32_t count = 0;
    const C_OptionEntry* rows = C_OptionEntry::lookupTable(kZxcpp, count);
    int matched = 0;
    C_OptionBase* option = cmdArgs.findOption("op", matched, rows, static_cast<int>(count));
    // The alias "op" returns the same outputpath object, not a separate option, so values set
    // through it land on outputpath.
    ASSERT_EQ(option, cmdArgs.options()->outputpath());
    EXPECT_EQ(errorOf(option, "", false), "\nERROR: Argument expected after outputpath\n\n");
}

TEST(Forget, ReturnsTheNamedOptionToItsDefault)
{
    CmdlineEnvironment environment;
    C_CmdArgs cmdArgs("ZXC", 0, nullptr);
    C_Options& options = *cmdArgs.options();
    // forgetall's value is looked up like a keyword. "tabstopx" finds tabstop through its prefix
    // and restores the default 8, and "REM" finds remark case-insensitively and empties the list.
    give(options.tabstop(), "4");
    give(options.remark(), "a");
    give(options.forgetall(), "tabstopx");
    EXPECT_EQ(options.tabstop()->value(), 8);
    EXPECT_FALSE(options.tabstop()->isSet());
    give(options.forgetall(), "REM");
    EXPECT_TRUE(options.remark()->values().empty());
    EXPECT_FALSE(options.remark()->isSet());

    // A value that names no option raises an invalid-value error that names forgetall itself.
    EXPECT_EQ(errorOf(options.forgetall(), "zz"), "\nERROR: zz is not a valid argument for option: forgetall\n\n");
}

TEST(Forget, ACopiedOptionSetReportsTheValueInsteadOfCrashing)
{
    CmdlineEnvironment environment;
    C_CmdArgs cmdArgs("ZXC", 0, nullptr);
    C_CmdArgs copy(cmdArgs);
    // In a copied command line, forgetall rejects "tabstop" with the invalid-value error, and the
    // copy's tabstop keeps 4.
    give(copy.options()->tabstop(), "4");
    EXPECT_EQ(errorOf(copy.options()->forgetall(), "tabstop"),
              "\nERROR: tabstop is not a valid argument for option: forgetall\n\n");
    EXPECT_EQ(copy.options()->tabstop()->value(), 4);
}

TEST(CmdArgs, CopyAndCurrentCommandLineShareNoValues)
{
    CmdlineEnvironment environment;
    char arg0[] = "file.c";
    char* argv[] = {arg0};
    C_CmdArgs cmdArgs("ZXC", 1, argv);
    ASSERT_NE(cmdArgs.options(), nullptr);
    EXPECT_EQ(cmdArgs.product().index(), kZxc);
    EXPECT_EQ(cmdArgs.options()->style()->value(), "exdented");
    EXPECT_TRUE(cmdArgs.options()->expandfilenames()->value());
    give(cmdArgs.options()->outputpath(), "out");

    // The copy takes over the values and set marks present at copy time. A refCount of 1 shows it
    // holds its own C_Options rather than sharing the original's.
    const C_CmdArgs copy(cmdArgs);
    EXPECT_EQ(copy.options()->outputpath()->value(), "out");
    EXPECT_TRUE(copy.options()->outputpath()->isSet());
    EXPECT_EQ(copy.options()->tabstop()->value(), 8);
    EXPECT_FALSE(copy.options()->tabstop()->isSet());
    EXPECT_EQ(copy.options()->refCount(), 1u);

    // makeCurrent installs a distinct object as current, so later changes to cmdArgs do not reach
    // the current copy, and changes to the current copy do not reach cmdArgs.
    cmdArgs.makeCurrent();
    C_CmdArgs* current = C_CmdArgs::current();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, &cmdArgs);
    EXPECT_EQ(U_Product::selectedIndex(), kZxc);
    EXPECT_EQ(C_Options::current_outputpath()->value(), "out");
    give(cmdArgs.options()->outputpath(), "elsewhere");
    EXPECT_EQ(C_Options::current_outputpath()->value(), "out");
    give(current->options()->tabstop(), "2");
    EXPECT_EQ(cmdArgs.options()->tabstop()->value(), 8);

    // Making a temporary current switches the selected product to ZXCPP and shows that product's
    // default empty outputpath. The current object stays usable after the temporary is gone.
    C_CmdArgs("ZXCPP", 0, nullptr).makeCurrent();
    EXPECT_EQ(U_Product::selectedIndex(), kZxcpp);
    EXPECT_EQ(C_Options::current_outputpath()->value(), "");
}

TEST(CmdArgs, InvalidProductHasNoOptions)
{
    // An unknown product name leaves options null, and hasDebugFlag then answers false.
    const C_CmdArgs cmdArgs("NOPE", 0, nullptr);
    EXPECT_EQ(cmdArgs.options(), nullptr);
    EXPECT_FALSE(C_CmdArgs::hasDebugFlag(cmdArgs, "sort-messages"));
}

TEST(DebugFlags, EachValueIsOneFlagComparedExactly)
{
    CmdlineEnvironment environment;
    C_CmdArgs cmdArgs("ZXCPP", 0, nullptr);
    // Each attached value becomes one debug entry even when it contains a comma, so neither
    // "sort-messages" nor "showInclLoc" is found on its own.
    give(cmdArgs.options()->debug(), "sort-messages,showInclLoc");
    give(cmdArgs.options()->debug(), "showCallLoc");
    give(cmdArgs.options()->debug(), "noVirtualMemoryLimit");
    const std::vector<std::pair<const char*, bool>> cases = {
        {"sort-messages", false}, {"showInclLoc", false}, {"showCallLoc", true},
        {"showcallloc", false},   {"showCall", false},    {"noVirtualMemoryLimit", true},
    };
    for (const auto& [flag, expected] : cases) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(C_Options::hasDebugFlag(*cmdArgs.options(), flag), expected);
        EXPECT_EQ(C_CmdArgs::hasDebugFlag(cmdArgs, flag), expected);
    }
    cmdArgs.makeCurrent();
    EXPECT_TRUE(C_CmdArgs::currentHasDebugFlag("showCallLoc"));
    EXPECT_FALSE(C_CmdArgs::currentHasDebugFlag("sort-messages"));
}

TEST(DisplayName, FollowsExpandFilenamesOfTheGivenOrCurrentCommandLine)
{
    CmdlineEnvironment environment;
    TempDir work;
    ASSERT_TRUE(std::filesystem::create_directory(work.file("inc")));
    ScopedCurrentDirectory inWork(work.path());
    C_CmdArgs cmdArgs("ZXC", 0, nullptr);
    C_OptionFilenameList* list = cmdArgs.options()->i();
    give(list, "inc\\a.h");
    const U_Filename file = list->values().at(0);
    // With false the name is shown as given (backslashes already turned into slashes), and with
    // true it is the absolute path.
    EXPECT_EQ(U_Filename::displayName(false, file), "inc/a.h");
    EXPECT_EQ(file.fullName(), work.file("inc/a.h"));
    EXPECT_EQ(U_Filename::displayName(true, file), file.fullName());
    // expandfilenames starts on, so toString for this command line prints full names, each
    // followed by ", ".
    EXPECT_EQ(list->toString(&cmdArgs), file.fullName() + ", ");

    // After expandfilenames is turned off, both displayName and toString for this command line
    // print names as given.
    give(cmdArgs.options()->expandfilenames(), "-");
    EXPECT_EQ(cmdArgs.options()->displayName(file), "inc/a.h");
    EXPECT_EQ(list->toString(&cmdArgs), "inc/a.h, ");
    cmdArgs.makeCurrent();
    // The overloads without a command line consult the current one, which now carries the
    // turned-off setting.
    EXPECT_EQ(U_Filename::displayName(file), "inc/a.h");
    EXPECT_EQ(list->toString(), "inc/a.h, ");
}

TEST(KeywordTables, OptionsStartAtTheirDefaults)
{
    CmdlineEnvironment environment;
    struct Default {
        int product;
        const char* word;
        std::string printed;
    };
    const std::vector<Default> cases = {
        {kZxcpp, "tabstop", "8"},         {kZxcpp, "mrtnd", "200"},        {kZxcpp, "pphversion", "1"},
        {kZxcpp, "nogen", "+ (on)"},      {kZxcpp, "showalias", "+ (on)"}, {kZxcpp, "duc99dilt", "+ (on)"},
        {kZxcpp, "rvaluerefbind", "+ (on)"}, {kZxcpp, "help", "- (off)"}, {kZxcpp, "liw", "0"},
        {kZxc, "style", "exdented"},      {kZxc, "heap", "512"},           {kZxc, "namelength", "31"},
        {kZxc, "xnamelength", "6"},       {kZxc, "strict", "+ (on)"},      {kZxc, "ss", "+ (on)"},
        {kZxd, "metrics", "+ (on)"},      {kZxd, "ef", "+ (on)"},          {kZxj, "maxcount", "0"},
        {kZxj, "nomsg", ""},              {kZxj, "prodoption", ""},        {kZxj, "via", ""},
    };
    for (const Default& c : cases) {
        SCOPED_TRACE(c.word);
        C_CmdArgs cmdArgs(kProductTable[c.product].name, 0, nullptr);
        std::uint32_t count = 0;
        const C_OptionEntry* rows = C_OptionEntry::lookupTable(c.product, count);
        int matched = 0;
        // matched must equal the word's full length, so each word is found as a complete keyword
        // rather than through a shorter prefix.
        C_OptionBase* option = cmdArgs.findOption(c.word, matched, rows, static_cast<int>(count));
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(matched, static_cast<int>(std::strlen(c.word)));
        EXPECT_EQ(option->toString(), c.printed);
        EXPECT_FALSE(option->isSet());
    }
}
