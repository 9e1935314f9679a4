// An empty window of the given size with SDL's accelerated renderer (the game's way in a
// window), cleared and presented at 30 frames a second for the given seconds; then its peak
// resident memory. Run beside the game's window under the same display, as
//   bench_empty_window [--size WxH] [--seconds S]
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include <SDL.h>

int main(int argc, char** argv) {
    int width = 640, height = 960;
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (option == "--seconds") seconds = std::stod(argv[i + 1]);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_empty_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window
                                 ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
                                 : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "bench_empty_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
    while (SDL_GetTicks64() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {}
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        SDL_Delay(33);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("empty %dx%d window, renderer %s: peak resident %.1f MB\n", width, height, info.name,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
