// The calls into the page's script. Each hands its work to `Module.salonPage` (web/page/salon.js),
// where the page's side lives; text crosses as UTF-8 in memory the C++ side frees.
#include "engine/web/WebPage.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

namespace {

// clang-format off
EM_JS(char*, salon_query_word, (const char* name, int* present), {
    const value = Module.salonPage.queryWord(UTF8ToString(name));
    HEAP32[present >> 2] = value === null ? 0 : 1;
    const text = value === null ? "" : value;
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(void, salon_console_line, (const char* line), {
    Module.salonPage.consoleLine(UTF8ToString(line));
});

// The script's answer is turned into a plain 1 or 0, so that a missing return value also arrives
// as 0.
EM_JS(int, salon_print_file, (const char* name, const char* path), {
    return Module.salonPage.printFile(UTF8ToString(name), UTF8ToString(path)) ? 1 : 0;
});

// The tags cross as one text with a newline between them, which browserLanguages() splits again.
// The size counts UTF-8 bytes and the closing zero: "de", a newline and "en" take 5 bytes, so 6
// are allocated.
EM_JS(char*, salon_browser_languages, (), {
    const text = Module.salonPage.languages().join("\n");
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(void, salon_set_page_title, (const char* title), {
    document.title = UTF8ToString(title);
});

EM_JS(int, salon_open_in_new_tab, (const char* link), {
    return Module.salonPage.openInNewTab(UTF8ToString(link)) ? 1 : 0;
});

// The pointers are byte addresses while the heap views count in elements, hence the shift by 2 for
// four-byte ints and by 3 for eight-byte doubles: address 1024 is HEAP32[256] and HEAPF64[128].
EM_JS(void, salon_page_box, (int* width, int* height, double* ratio), {
    const box = Module.salonPage.box();
    HEAP32[width >> 2] = box.width;
    HEAP32[height >> 2] = box.height;
    HEAPF64[ratio >> 3] = box.pixelRatio;
});

EM_JS(int, salon_browser_cores, (), { return Module.salonPage.cores(); });

// The timeline's time stands still within one frame, while performance.now() runs on during it.
// The clock is the fallback for when there is no timeline or its time is not a number.
EM_JS(double, salon_animation_frame_ms, (), {
    const timeline = document.timeline;
    const time = timeline ? timeline.currentTime : null;
    return typeof time === "number" ? time : performance.now();
});

EM_JS(int, salon_persist_now, (), {
    return Module.salonPage.persistNow();
});

// The text is allocated on every call, also when there is no error, so the caller has a block to
// free each time.
EM_JS(char*, salon_persisted, (int ticket, int* done), {
    const state = Module.salonPage.persisted(ticket);
    HEAP32[done >> 2] = state.done ? 1 : 0;
    const text = state.error || "";
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// The subarray is a view of the program's own memory, not a copy. It holds good only while the C++
// caller's bytes stay in place, so the page must be done with it, or have copied it, by the time
// this returns.
EM_JS(char*, salon_keep_synchronously, (const char* key, const unsigned char* bytes, int size), {
    const error = Module.salonPage.keepSynchronously(UTF8ToString(key), HEAPU8.subarray(bytes, bytes + size));
    const text = error || "";
    const length = lengthBytesUTF8(text) + 1;
    const out = _malloc(length);
    stringToUTF8(text, out, length);
    return out;
});

// The length travels apart from the bytes, since kept data may contain zeros. At least one byte is
// allocated, so an empty value still comes back as a block of its own.
EM_JS(unsigned char*, salon_read_kept, (const char* key, int* size), {
    const bytes = Module.salonPage.readKept(UTF8ToString(key));
    if (bytes === null) {
        // A size of -1 tells a key with nothing kept from one whose kept value is empty (size 0).
        HEAP32[size >> 2] = -1;
        return 0;
    }
    HEAP32[size >> 2] = bytes.length;
    const out = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, out);
    return out;
});

EM_JS(int, salon_offer_download, (const char* path, const char* name), {
    return Module.salonPage.offerDownload(UTF8ToString(path), UTF8ToString(name)) ? 1 : 0;
});
EM_JS(int, salon_may_touch, (const char* scene), {
    return Module.salonPage.mayTouch(UTF8ToString(scene)) ? 1 : 0;
});

EM_JS(int, salon_is_coming, (const char* name), {
    return Module.salonPage.isComing(UTF8ToString(name)) ? 1 : 0;
});

EM_JS(void, salon_tell_language, (const char* code), {
    Module.salonPage.setLanguage(UTF8ToString(code));
});
// clang-format on

std::string takeText(char* text) {
    // The text is copied before its block is freed; a null pointer gives an empty string, and
    // freeing null does nothing.
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

} // namespace

namespace engine::web {

std::string queryWord(const std::string& name) {
    int present = 0;
    // A word that is absent and one present without a value both come back empty; hasQueryWord()
    // tells them apart.
    return takeText(salon_query_word(name.c_str(), &present));
}

bool hasQueryWord(const std::string& name) {
    int present = 0;
    // Only the flag is wanted here, but the script has allocated the text all the same, so it is
    // freed unread.
    std::free(salon_query_word(name.c_str(), &present));
    return present != 0;
}

void consoleLine(const std::string& line) { salon_console_line(line.c_str()); }

bool printFileOnConsole(const std::string& name, const std::string& path) {
    return salon_print_file(name.c_str(), path.c_str()) != 0;
}

std::vector<std::string> browserLanguages() {
    std::string all = takeText(salon_browser_languages());
    std::vector<std::string> languages;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        // The last tag has no newline after it, so it ends where the text does; start then passes
        // the size and the loop stops.
        if (end == std::string::npos) end = all.size();
        // Empty pieces are dropped, so two newlines in a row add no empty tag.
        if (end > start) languages.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

void setPageTitle(const std::string& title) { salon_set_page_title(title.c_str()); }

bool openInNewTab(const std::string& link) { return salon_open_in_new_tab(link.c_str()) != 0; }

double animationFrameMs() { return salon_animation_frame_ms(); }

int browserCores() { return salon_browser_cores(); }

PageBox pageBox() {
    PageBox box;
    salon_page_box(&box.width, &box.height, &box.pixelRatio);
    return box;
}

int persistNow() { return salon_persist_now(); }

bool persisted(int ticket, std::string& error) {
    int done = 0;
    // The error is overwritten on each call, also while the work is still under way. A true result
    // says only that it is done; whether it went well is told by the error being empty.
    error = takeText(salon_persisted(ticket, &done));
    return done != 0;
}

bool keepSynchronously(const std::string& key, const std::string& bytes, std::string& reason) {
    // The key ends at its first zero byte, but the bytes go with their size and may hold zeros. An
    // empty reason is the sign of success, so any text from the page counts as failure.
    reason = takeText(salon_keep_synchronously(key.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<int>(bytes.size())));
    return reason.empty();
}

bool readKept(const std::string& key, std::string& bytes) {
    int size = 0;
    unsigned char* data = salon_read_kept(key.c_str(), &size);
    // Nothing was allocated in this case, so there is nothing to free, and the caller's bytes keep
    // what they held.
    if (size < 0) return false;
    bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    std::free(data);
    return true;
}

bool mayTouch(const std::string& scene) { return salon_may_touch(scene.c_str()) != 0; }

bool isComing(const std::string& name) { return salon_is_coming(name.c_str()) != 0; }

void tellLanguage(const std::string& code) { salon_tell_language(code.c_str()); }

bool offerDownload(const std::string& path, const std::string& suggestedName) {
    return salon_offer_download(path.c_str(), suggestedName.c_str()) != 0;
}

} // namespace engine::web
