// Presenting one full window picture the way the main window does (a streaming texture
// updated from the software-drawn surface, copied, presented), with SDL's software renderer
// and with its OpenGL renderer, each in a process of its own so that neither loads the
// other's libraries:
//   present_bench [width height [frames]]    (default 2480 x 1568, a 1240 x 784 window at 2x)
// prints per renderer the time to create it and the median and 90th percentile per frame.
// Needs a display (Xvfb will do; its OpenGL is the software rasteriser).
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int Measure(const char* driver, int w, int h, int frames) {
    const auto t0 = Clock::now();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("present", 0, 0, w, h, SDL_WINDOW_BORDERLESS);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, w, h)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "%s: %s\n", driver, SDL_GetError());
        return 1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const double createMs = Ms(Clock::now() - t0);

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    std::vector<double> times;
    for (int f = 0; f < frames + 5; ++f) {
        // A new picture every frame, as a drawn frame would be.
        std::fill(pixels.begin(), pixels.end(),
                  0xFF000000u | static_cast<std::uint32_t>(f * 40503));
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        const auto s = Clock::now();
        SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (f >= 5) times.push_back(Ms(Clock::now() - s));  // the first frames warm up
    }
    std::sort(times.begin(), times.end());
    std::printf("%-9s (%s) create %6.1f ms   present %dx%d: median %6.2f ms  p90 %6.2f ms\n",
                driver, info.name ? info.name : "?", createMs, w, h, times[times.size() / 2],
                times[times.size() * 9 / 10]);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 2480;
    const int h = argc > 2 ? std::atoi(argv[2]) : 1568;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 120;
    if (argc > 4) return Measure(argv[4], w, h, frames);  // the child
    int rc = 0;
    for (const char* driver : {"software", "opengl", "software", "opengl"}) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string ws = std::to_string(w);
            const std::string hs = std::to_string(h);
            const std::string fs = std::to_string(frames);
            execl("/proc/self/exe", argv[0], ws.c_str(), hs.c_str(), fs.c_str(), driver,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
    }
    return rc;
}
