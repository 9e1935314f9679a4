// File search: a name is looked up under the leading folder (when set), then the asset root, then
// under each appended search folder in the order added (relative to the root, or absolute); the
// first regular file wins.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/FileUtils.h"
#include "tests/store/StoreTestSupport.h"

namespace {
namespace fs = std::filesystem;
using engine::FileUtils;
using storetest::TempFolder;

// root/ and ext/ side by side in a scratch folder; each file holds its own path as text.
class FileSearch : public ::testing::Test {
protected:
    // FileUtils is one instance shared by the whole process, so its root and search list are saved
    // before this fixture replaces them, and TearDown puts them back.
    void SetUp() override {
        m_savedRoot = files().assetRoot();
        m_savedSearch = files().searchPaths();
        // Some names stand in two places on purpose: both.png in misc and scenes, late.png in ext
        // and scenes. Removing one copy would leave the order untested.
        for (const char* name : {"root/a.png", "root/misc/a.png", "root/misc/b.png", "root/misc/both.png",
                                 "root/misc/dir.png", "root/scenes/both.png", "root/scenes/c.csb",
                                 "root/scenes/late.png", "root/sounds/sub/d.mp3", "ext/late.png", "ext/only-ext.png"}) {
            fs::path file = m_sandbox / name;
            fs::create_directories(file.parent_path());
            storetest::writeFile(file, name);
        }
        // A folder named like a file: the root comes before misc, so a search for dir.png meets
        // this folder first and must pass over it to reach root/misc/dir.png.
        fs::create_directories(m_sandbox / "root/dir.png");
        files().setAssetRoot(m_sandbox / "root");
        // Clearing comes first, or the saved folders would be searched ahead of these. The order
        // below is what kSearches expects; ext stands before scenes, so late.png comes from ext.
        files().clearSearchPaths();
        files().addSearchPath("misc");
        files().addSearchPath((m_sandbox / "ext").string());
        files().addSearchPath("scenes");
        files().addSearchPath("sounds");
    }
    void TearDown() override {
        // The leading folder isn't saved in SetUp; it goes back to none here, so a test may leave
        // one set.
        files().setLeadingFolder("");
        files().setAssetRoot(m_savedRoot);
        files().clearSearchPaths();
        for (const auto& folder : m_savedSearch) files().addSearchPath(folder);
    }
    static FileUtils& files() { return FileUtils::instance(); }

    // Destroyed after TearDown has run, when the shared instance no longer points into it.
    TempFolder m_sandbox;
    fs::path m_savedRoot;
    std::vector<std::string> m_savedSearch;
};

struct SearchCase {
    const char* label;
    std::string name;                 // as the game asks; "@" at the front stands for the sandbox path
    std::optional<std::string> found; // the file found, relative to the sandbox
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.label; }

// Adds the parameter to the same fixture, so the table cases and the TEST_F tests below share one
// folder tree and one clean-up.
class FileSearchOrder : public FileSearch, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(FileSearchOrder, resolvesToTheFirstFolderHoldingTheFile) {
    const SearchCase& c = GetParam();
    std::string name = c.name;
    // The sandbox path is known only at run time, so the table holds a mark instead:
    // "@ext/late.png" becomes ext/late.png under the sandbox. No slash may follow the "@", since
    // joining an absolute path would discard the sandbox part.
    if (!name.empty() && name[0] == '@') name = (m_sandbox.path() / name.substr(1)).string();

    auto resolved = files().resolve(name);
    EXPECT_EQ(files().exists(name), c.found.has_value());
    auto text = files().readText(name);
    // A miss must give no value from each of the three calls, not an empty text. The return keeps
    // the lines below from dereferencing an empty c.found.
    if (!c.found) {
        EXPECT_EQ(resolved, std::nullopt);
        EXPECT_EQ(text, std::nullopt);
        EXPECT_EQ(files().readBytes(name), std::nullopt);
        return;
    }
    ASSERT_TRUE(resolved.has_value());
    // Compares the files themselves rather than their spelling, so another path to the same file
    // also passes.
    EXPECT_TRUE(fs::equivalent(*resolved, m_sandbox / *c.found)) << resolved->string();
    // SetUp wrote each file's own relative path into it, so the text tells which copy was read.
    EXPECT_EQ(text, *c.found);
}

const SearchCase kSearches[] = {
    {"rootBeforeSearchFolders", "a.png", "root/a.png"},
    {"firstSearchFolder", "b.png", "root/misc/b.png"},
    {"earlierFolderWinsOverLater", "both.png", "root/misc/both.png"},
    {"absoluteFolderKeepsItsPlace", "late.png", "ext/late.png"},
    {"onlyInAbsoluteFolder", "only-ext.png", "ext/only-ext.png"},
    {"laterRelativeFolder", "c.csb", "root/scenes/c.csb"},
    {"nameWithFolderUnderSearchFolder", "sub/d.mp3", "root/sounds/sub/d.mp3"},
    {"nameWithFolderUnderRoot", "sounds/sub/d.mp3", "root/sounds/sub/d.mp3"},
    {"nameWithSearchFolderPrefix", "misc/b.png", "root/misc/b.png"},
    {"folderOfThatNameIsSkipped", "dir.png", "root/misc/dir.png"},
    {"absoluteName", "@ext/late.png", "ext/late.png"},
    {"absoluteNameIsTakenAsIs", "@root/scenes/late.png", "root/scenes/late.png"},
    {"absoluteNameMissing", "@ext/none.png", std::nullopt},
    {"missingName", "none.png", std::nullopt},
    {"missingNameWithFolder", "misc/none.png", std::nullopt},
    {"emptyName", "", std::nullopt},
    {"folderName", "misc", std::nullopt},
    {"folderNameWithFolder", "sounds/sub", std::nullopt},
};
// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Names, FileSearchOrder, ::testing::ValuesIn(kSearches),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileSearch, theLeadingFolderComesBeforeTheRootAndTheSearchFolders) {
    // Each of these has a counterpart at the same name directly under the root, so the text read
    // shows which one won.
    for (const char* name : {"root/lang/es/a.png", "root/lang/es/misc/b.png", "root/lang/es/scenes/c.csb"}) {
        fs::path file = m_sandbox / name;
        fs::create_directories(file.parent_path());
        storetest::writeFile(file, name);
    }
    struct Case {
        const char* folder;
        const char* name;
        const char* found;
    };
    // For "b.png" with lang/es leading, neither lang/es nor the root holds it directly, so misc
    // supplies root/misc/b.png; the copy in lang/es/misc is found only when asked for as
    // "misc/b.png".
    const Case cases[] = {
        {"lang/es", "a.png", "root/lang/es/a.png"},           // over the root's own
        {"lang/es", "misc/b.png", "root/lang/es/misc/b.png"}, // the name as given, under it
        {"lang/es", "scenes/c.csb", "root/lang/es/scenes/c.csb"},
        {"lang/es", "b.png", "root/misc/b.png"}, // not a search folder of its own
        {"lang/es", "late.png", "ext/late.png"}, // what it lacks: the usual order
        {"lang/fr", "a.png", "root/a.png"},      // a folder that is not there
        {"", "a.png", "root/a.png"},             // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.name);
        files().setLeadingFolder(c.folder);
        EXPECT_EQ(files().readText(c.name), c.found);
    }
    files().setLeadingFolder((m_sandbox / "root/lang/es").string());
    EXPECT_EQ(files().readText("a.png"), "root/lang/es/a.png") << "an absolute leading folder";
    files().setLeadingFolder("");
    EXPECT_TRUE(files().hasFolder("lang/es"));
    EXPECT_FALSE(files().hasFolder("lang/fr"));
    EXPECT_FALSE(files().hasFolder("a.png")) << "a file is no folder";
    EXPECT_FALSE(files().hasFolder(""));
}

TEST_F(FileSearch, changingTheOrderChangesTheWinner) {
    files().clearSearchPaths();
    // Nothing named both.png stands directly under the root, so without search folders it isn't
    // found.
    EXPECT_EQ(files().resolve("both.png"), std::nullopt);
    files().addSearchPath("scenes");
    files().addSearchPath("misc");
    EXPECT_EQ(files().readText("both.png"), "root/scenes/both.png");
    // The list comes back as it was added, still relative to the root; TearDown relies on this
    // when it adds the saved entries again.
    EXPECT_EQ(files().searchPaths(), (std::vector<std::string>{"scenes", "misc"}));
}

TEST_F(FileSearch, readBytesKeepsEveryByte) {
    // The length is given because the bytes contain zeros: without it the string would end after 8
    // bytes instead of 11.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\xff", 11);
    storetest::writeFile(m_sandbox / "root/misc/raw.bin", bytes);
    auto read = files().readBytes("raw.bin");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
    storetest::writeFile(m_sandbox / "root/misc/empty.bin", "");
    // An empty file is a hit with zero bytes, unlike a missing one, which gives no value.
    auto empty = files().readBytes("empty.bin");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(FileWritableFolder, isCreatedWhenFirstAskedFor) {
    TempFolder sandbox;
    auto& files = FileUtils::instance();
    files.setWritableFolder(sandbox / "data/nested");
    // Must be checked before writableFolder() is called, as that call is what creates both levels,
    // data and nested.
    EXPECT_FALSE(fs::exists(sandbox / "data"));
    EXPECT_EQ(files.writableFolder(), sandbox / "data/nested");
    EXPECT_TRUE(fs::is_directory(sandbox / "data/nested"));
    // Takes the sandbox path out of the shared instance before the sandbox object ends.
    files.setWritableFolder(fs::path());
}

} // namespace
