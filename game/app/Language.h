// The game's language, chosen once at launch: the desktop's --lang, else the one stored under
// "language" (set in the parents' corner), else the system's (the phone's default locale through
// the Java side, the environment's locale on the desktop); the parents' corner changes it while
// the game runs (applyStored). A language whose pictures the game
// lacks, and the "C" or "POSIX" locale, give English. The chosen language's folder
// ("lang/<code>") is then looked in before every other asset folder, so layouts and code keep
// naming pictures and voices as they always did.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Node;
} // namespace engine

namespace salon {

struct LanguageSources {
    std::string commandLine; // a two-letter code, or empty
    std::string stored;      // the store's "language": a code, or empty for the system's
    std::string system;      // a locale or language tag: "es_ES.UTF-8", "pt-BR", "C", ...
};

struct LanguageChoice {
    std::string code; // the language used
    std::string from; // "command line", "store", "system" or "fallback"
};

namespace Language {
inline constexpr const char* kDefault = "en";
// The host method that answers the phone's language tag ("es-ES").
inline constexpr const char* kHostMethod = "getLanguage";
inline constexpr const char* kHostSignature = "()Ljava/lang/String;";
// The game's name in a language's words (lang/<code>/name.txt): the window's title once the
// language is chosen, at launch and after the parents' corner.
inline constexpr const char* kNameFile = "name.txt";

// The lower-case two-letter language of a locale or tag ("es_ES.UTF-8" -> "es", "pt-BR" -> "pt",
// "de" -> "de"); empty for "C", "POSIX", an empty text and anything without a two-letter language.
std::string ofLocale(std::string_view locale);

// The first of command line, store and system that names a language; `available` says whether
// the game has it. Nothing usable, or a language the game lacks: English.
LanguageChoice choose(const LanguageSources& sources, const std::function<bool(const std::string&)>& available);

// At launch: gathers the sources (the Java side's answer, the store, the engine's command-line
// choice), chooses, and puts "lang/<code>" first in the asset search. Returns the choice.
LanguageChoice applyAtLaunch();

// The language this run shows (English before the launch chose).
const std::string& current();

// The languages the asset set holds (a "lang/<code>" folder each), English first, then by code:
// what a language choice (the parents' corner) can offer. A choice is stored as the two-letter
// code under "language" (Flags::language).
std::vector<std::string> available();

// The choice after `stored` in the parents' corner's round: empty (the system's language), then
// each of `available` in order, then empty again. A stored code the asset set lacks goes on to
// the system's.
std::string next(std::string_view stored, const std::vector<std::string>& available);

// The parents' corner's choice, now: the store's "language", else the system's (a --lang of
// the command line no longer counts, the grown-up chose since). Puts its folder first and drops
// the cached pictures, so whatever is made from here on shows the new language. Returns the choice.
LanguageChoice applyStored();

// The language the automatic choice (no stored language) gives now: the system's, or English
// when the game lacks it.
std::string automatic();

// Whether a language writes right to left ("ar"): its panels are laid out mirrored.
bool isRightToLeft(std::string_view code);
// For a right-to-left language shown now: each of `nodes` moves to its mirrored place across a
// parent `width` wide (x becomes width - x); nothing otherwise, and nothing for a none.
void mirrorForRightToLeft(std::initializer_list<engine::Node*> nodes, float width);
} // namespace Language

} // namespace salon
