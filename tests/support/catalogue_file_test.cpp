// The shipped message catalogue, read as a file (as staged for this system): every message
// the library formats is there, once, with its system-specific words filled in, and takes
// exactly the arguments the library passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The messages the library formats and how many arguments it passes to each.
const std::map<int, int> kArgumentsPassed = {
    {-95001, 0}, // a sampled value or rate is below zero
    {-95002, 0}, // caption of error message boxes
    {-95003, 0}, // default counter description
    {-95004, 1}, // presentation name of a rate counter
    {-95005, 1}, // presentation name of any other counter
    {-95006, 0}, // the custom object's instance
    {-95007, 4}, // custom query: counter, query, offset, client error
    {-95008, 2}, // custom query not a SELECT: counter, query
    {-95009, 2}, // more than one column
    {-95010, 3}, // not a number: counter, query, type code
    {-95011, 2}, // no row
    {-95012, 2}, // more than one row
    {-95013, 0}, // empty value string
    {-95014, 1}, // inaccessible views
    {-95015, 1}, // a sampled value that is not a finite number: the value's text
    {-95016, 1}, // logon failed: client error
    {-95017, 0}, // NULL value
    {-95018, 0}, // sampling thread not started
    {-95019, 1}, // activation logon failed: logon error
    {-95020, 0}, // never activated
    {-95021, 0}, // client installation key missing
    {-95022, 1}, // client library not loaded: loader error
    {-95023, 0}, // connection test: path
    {-95024, 0}, // connection test: start
    {-95025, 0}, // connection test: time-out
    {-95026, 0}, // connection test: wait
};

struct Message {
    std::string text;
    int line = 0;
};

bool AllDigits(const std::string &text) {
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return !text.empty();
}

// The catalogue's messages by identifier; duplicates and malformed lines are test failures.
std::map<int, Message> ReadCatalogue(const fs::path &path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::map<int, Message> messages;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        const std::string id = line.substr(0, tab);
        if (tab == std::string::npos || !AllDigits(id[0] == '-' ? id.substr(1) : id)) {
            ADD_FAILURE() << "line " << number << " is not ID<TAB>text: " << line;
            continue;
        }
        auto [at, added] = messages.emplace(std::stoi(id), Message{line.substr(tab + 1), number});
        EXPECT_TRUE(added) << id << " on line " << number << " repeats line " << at->second.line;
    }
    return messages;
}

// The argument numbers a text refers to ("%%" is a percent sign).
std::set<int> ArgumentsReferred(const std::string &text) {
    std::set<int> numbers;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text[i + 1] >= '1' && text[i + 1] <= '9')
            numbers.insert(text[i + 1] - '0');
        ++i; // "%%" and "%N" are read as one unit
    }
    return numbers;
}

TEST(CatalogueFile, EveryMessageIsThereWithTheArgumentsPassed) {
    const auto messages = ReadCatalogue(DBGAUGE_CATALOGUE_FILE);
    for (const auto &[id, count] : kArgumentsPassed) {
        SCOPED_TRACE(id);
        auto message = messages.find(id);
        if (message == messages.end()) {
            ADD_FAILURE() << "message " << id << " is missing";
            continue;
        }
        std::set<int> expected;
        for (int n = 1; n <= count; ++n)
            expected.insert(n);
        EXPECT_EQ(ArgumentsReferred(message->second.text), expected)
            << "line " << message->second.line << ": " << message->second.text;
        EXPECT_FALSE(message->second.text.empty());
        // The staged catalogue has every system-specific word filled in.
        EXPECT_EQ(message->second.text.find('@'), std::string::npos)
            << "line " << message->second.line << ": " << message->second.text;
    }
}

// Every identifier of the library's range written in the library's sources is one that
// the table above (and so the catalogue) knows.
TEST(CatalogueFile, EveryIdentifierInTheSourcesIsKnown) {
    size_t filesRead = 0;
    for (const char *component : {"platform", "support", "oracle", "objects", "monitor", "xml",
                                  "tss", "conntest"}) {
        const fs::path dir = fs::path(DBGAUGE_SOURCE_DIR) / component;
        if (!fs::is_directory(dir))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            ++filesRead;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (size_t at = source.find("-950"); at != std::string::npos;
                 at = source.find("-950", at + 1)) {
                const std::string digits = source.substr(at + 1, 5);
                if (!AllDigits(digits))
                    continue;
                const int id = -std::stoi(digits);
                if (id < -95026 || id > -95001)
                    continue;
                EXPECT_TRUE(kArgumentsPassed.count(id))
                    << entry.path() << " uses " << id << ", which the catalogue test does not know";
            }
        }
    }
    EXPECT_GT(filesRead, 10u) << "the library's sources were not found under " << DBGAUGE_SOURCE_DIR;
}

} // namespace
