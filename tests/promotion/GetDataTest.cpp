// The feed element extractor: prefix matching, values kept exactly, unclosed values.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/promotion_kit/Promotion.h"

namespace {
using Values = std::vector<std::string>;

// Feeds small documents to the extractor and compares the whole list of values, so order, count
// and exact bytes all matter. Each row of the table becomes one named test. The rows pin down
// loose matching: a tag matches as a prefix, and a value runs to the next closing tag with that
// prefix or to the end of the text.
struct GetDataCase {
    const char* name;
    std::string document;
    std::string tag;
    Values expected;
};

// Failures then show the case by name instead of dumping its fields.
void PrintTo(const GetDataCase& c, std::ostream* os) { *os << c.name; }

class GetDataTest : public ::testing::TestWithParam<GetDataCase> {};

TEST_P(GetDataTest, extractsValuesInDocumentOrder) {
    const GetDataCase& c = GetParam();
    EXPECT_EQ(salon::Promotion::getData(c.document, c.tag), c.expected);
}

using namespace std::string_literals;

// With an empty tag every "<" opens an element and every "</" closes one. In "<a>1</a><b>2</b>"
// the first value is "1"; the search resumes at "</a>", which now counts as an opening and yields
// "<b>2"; then "</b>" opens a last value that is empty. The s suffix in the bytes case keeps the
// zero byte, where a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Documents, GetDataTest,
    ::testing::Values(GetDataCase{"twoElements", "<a>1</a><a>2</a>", "a", {"1", "2"}},
                      GetDataCase{"noElement", "<b>1</b>", "a", {}}, GetDataCase{"emptyDocument", "", "a", {}},
                      GetDataCase{"otherTagsBetween", "<list><v>x</v><w>y</w><v>z</v></list>", "v", {"x", "z"}},
                      GetDataCase{"prefixMatchesWrapper", "<ad><a>x</a></ad>", "a", {"<a>x"}},
                      GetDataCase{"attributesSkipped", "<link href=\"h\" id='2'>v</link>", "link", {"v"}},
                      GetDataCase{"spacesKept", "<a>  v \n\t</a>", "a", {"  v \n\t"}},
                      GetDataCase{"entitiesKept", "<a>&amp;&lt;b&gt;</a>", "a", {"&amp;&lt;b&gt;"}},
                      GetDataCase{"emptyValue", "<a></a><a>2</a>", "a", {"", "2"}},
                      GetDataCase{"unclosedRunsToEnd", "<a>1</a><a>rest\nof it", "a", {"1", "rest\nof it"}},
                      GetDataCase{"unclosedOnlyElement", "<image>http://h/p.jpg\n", "image", {"http://h/p.jpg\n"}},
                      GetDataCase{"openingWithoutBracket", "<a", "a", {}},
                      GetDataCase{"openingWithoutBracketAfterValue", "<a>1</a><a x='", "a", {"1"}},
                      GetDataCase{"prefixMatchesLongerTag", "<linkage>x</linkage><link>y</link>", "link", {"x", "y"}},
                      GetDataCase{"closingOfLongerTagEndsValue", "<a>1</ab>2</a>", "a", {"1"}},
                      GetDataCase{"caseSensitive", "<Link>x</Link>", "link", {}},
                      GetDataCase{"nestedSameTag", "<a><a>x</a></a>", "a", {"<a>x"}},
                      GetDataCase{"bracketInValueEndsNothing", "<a>1 > 0</a>", "a", {"1 > 0"}},
                      GetDataCase{"bytesKept", "<a>\x01\xff"s + "\0"s + "z</a>"s, "a", {"\x01\xff"s + "\0"s + "z"s}},
                      GetDataCase{"emptyTagMatchesEveryOpening", "<a>1</a><b>2</b>", "", {"1", "<b>2", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
