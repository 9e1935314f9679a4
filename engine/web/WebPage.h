// What the game's runner asks of the page it runs in: the words of the page's address, the
// console, the browser's languages, a link in a new tab, the page's size and pixel ratio, and the
// page's storage. Each is a small call into the page's script (web/page/salon.js), which answers
// at once: nothing here waits for the network or the disk.
#pragma once

#include <string>
#include <vector>

namespace engine::web {

// The value of a query word of the page's address ("script", "seed"...), empty when absent.
std::string queryWord(const std::string& name);
// Whether the query word is there at all (with or without a value).
bool hasQueryWord(const std::string& name);

// One line on the browser's console (the automation's channel: "trace: ...", "salon: exit 0").
void consoleLine(const std::string& line);
// A file of the page's storage on the console: "salon: file NAME base64 ..."; false when it
// cannot be read.
bool printFileOnConsole(const std::string& name, const std::string& path);

// The browser's languages, most wanted first ("es-ES", "en").
std::vector<std::string> browserLanguages();

// The page's title (the tab's, the home-screen app's).
void setPageTitle(const std::string& title);

// Opens a link in a new tab (a store page, the maker's page); false when the page refused.
bool openInNewTab(const std::string& link);

// The largest 2 : 3 box that fits the page, in CSS points, and the device's pixel ratio.
struct PageBox {
    int width = 0;
    int height = 0;
    double pixelRatio = 1;
};
PageBox pageBox();

// The logical cores the browser says it has (navigator.hardwareConcurrency; those it may run
// on), 0 when it does not say.
int browserCores();

// The time of the animation frame the browser is drawing (ms, the page's clock): the display's
// refresh it is for, the same for every call within it, however late the browser got to it.
double animationFrameMs();

// The page's storage: the data folder lives in the browser's database through a copy in memory
// that the page writes back. persistNow() starts writing back everything changed so far and
// returns a ticket; persisted(ticket) is true once that write has ended, with `error` empty when
// every file reached the database and the reason when not (its quota is full).
int persistNow();
bool persisted(int ticket, std::string& error);
// A file's bytes kept in the page's synchronous storage: they survive a reload or a closed tab
// as soon as the call returns. False with the reason when the browser refused (its quota is full).
bool keepSynchronously(const std::string& key, const std::string& bytes, std::string& reason);
// The bytes kept under key, or false when none are.
bool readKept(const std::string& key, std::string& bytes);

// Whether the files of every stage a child can go to from the scene (its layer class) have
// arrived; until then her touches wait.
bool mayTouch(const std::string& scene);
// Whether a file the game asked for (as it named it) is in a pack still on its way.
bool isComing(const std::string& name);
// The child's language (a two-letter code), so that its files come before the other languages'.
void tellLanguage(const std::string& code);

// A grown-up's save of a picture to the device: the browser's download of the file's bytes.
bool offerDownload(const std::string& path, const std::string& suggestedName);

} // namespace engine::web
