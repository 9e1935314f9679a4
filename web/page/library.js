// Parts of the browser runtime the SDL library's own browser code calls by name (its sound
// starts the page's audio on the first tap, and calls back through dynCall): the game's program
// names them here so that the linker keeps them.
mergeInto(LibraryManager.library, {
  salon_keep_runtime_parts__deps: ["$autoResumeAudioContext", "$dynCall"],
  salon_keep_runtime_parts: function () {},
});
