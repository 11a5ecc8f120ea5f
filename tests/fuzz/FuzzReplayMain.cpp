// Replays a fuzz target's corpus: every file below the folder given, then a
// short deterministic mutation pass over the same inputs (byte flips, cuts,
// splices, repeated runs), so CI exercises more than the saved seeds.
// Exits non-zero when the folder is missing or holds no input, or when a
// framework assertion fired (FrameworkAssertions.cpp, where it is linked).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// FrameworkAssertions.cpp, linked only into targets that call the framework.
extern "C" __attribute__((weak)) int tembraFuzzFrameworkAssertions();

namespace
{
std::string currentInput;
} // namespace

// What is being replayed, for the report of a failed check.
extern "C" const char* tembraFuzzReplayCurrentInput()
{
    return currentInput.c_str();
}

namespace
{
constexpr std::size_t maxInputBytes = 4u << 20;
constexpr int mutationsPerInput = 64;

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > maxInputBytes)
        bytes.resize(maxInputBytes);
    return bytes;
}

struct Lcg
{
    std::uint64_t state;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
};

int frameworkAssertions()
{
    return tembraFuzzFrameworkAssertions != nullptr ? tembraFuzzFrameworkAssertions() : 0;
}

void run(const std::vector<std::uint8_t>& input)
{
    const int before = frameworkAssertions();
    // An empty vector's data() may be null: hand the target a valid pointer.
    static const std::uint8_t empty = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &empty : input.data(), input.size());

    // With TEMBRA_FUZZ_ASSERTIONS=list, TEMBRA_FUZZ_SAVE=<folder> keeps each
    // input that made the framework assert, as a fixture to be.
    static const char* saveFolder = std::getenv("TEMBRA_FUZZ_SAVE");
    if (saveFolder != nullptr && frameworkAssertions() > before)
    {
        static int saved = 0;
        std::ofstream out(std::filesystem::path(saveFolder) / ("assertion-" + std::to_string(++saved)),
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
}

std::vector<std::uint8_t> mutate(const std::vector<std::uint8_t>& base,
                                 const std::vector<std::uint8_t>& other, Lcg& rng)
{
    auto out = base;
    switch (rng.below(6))
    {
        case 0: // flip a few bytes
            for (int i = 0; i < 4 && ! out.empty(); ++i)
                out[rng.below(out.size())] ^= static_cast<std::uint8_t>(1u << rng.below(8));
            break;
        case 1: // cut the tail
            out.resize(rng.below(out.size() + 1));
            break;
        case 2: // cut a middle run
            if (! out.empty())
            {
                const auto from = rng.below(out.size());
                const auto count = rng.below(out.size() - from + 1);
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(from),
                          out.begin() + static_cast<std::ptrdiff_t>(from + count));
            }
            break;
        case 3: // splice in a piece of another input
            if (! other.empty())
            {
                const auto from = rng.below(other.size());
                const auto count = rng.below(other.size() - from + 1);
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(rng.below(out.size() + 1)),
                           other.begin() + static_cast<std::ptrdiff_t>(from),
                           other.begin() + static_cast<std::ptrdiff_t>(from + count));
            }
            break;
        case 4: // repeat a run many times (nesting, long tokens)
            if (! out.empty())
            {
                const auto from = rng.below(out.size());
                const auto count = 1 + rng.below(std::min<std::size_t>(16, out.size() - from));
                std::vector<std::uint8_t> piece(out.begin() + static_cast<std::ptrdiff_t>(from),
                                                out.begin() + static_cast<std::ptrdiff_t>(from + count));
                const auto repeats = 1 + rng.below(2000);
                for (std::size_t r = 0; r < repeats && out.size() < maxInputBytes; ++r)
                    out.insert(out.begin() + static_cast<std::ptrdiff_t>(from), piece.begin(), piece.end());
            }
            break;
        default: // set bytes to boundary values
            for (int i = 0; i < 3 && ! out.empty(); ++i)
            {
                static constexpr std::uint8_t values[] = { 0x00, 0xff, 0x7f, 0x80, '<', '>', '"', '&', '{', '[', '0', '-' };
                out[rng.below(out.size())] = values[rng.below(sizeof(values))];
            }
            break;
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    const std::filesystem::path folder(argv[1]);
    std::vector<std::vector<std::uint8_t>> inputs;
    std::vector<std::string> names;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
            if (entry.is_regular_file())
            {
                inputs.push_back(readFile(entry.path()));
                names.push_back(entry.path().filename().string());
            }

    if (inputs.empty())
    {
        std::fprintf(stderr, "no corpus inputs in %s\n", folder.string().c_str());
        return 1;
    }

    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        currentInput = names[i];
        run(inputs[i]);
    }

    Lcg rng { 0x54656d6272613321ull };
    std::size_t mutated = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (int m = 0; m < mutationsPerInput; ++m, ++mutated)
        {
            currentInput = "mutation " + std::to_string(m) + " of " + names[i];
            run(mutate(inputs[i], inputs[rng.below(inputs.size())], rng));
        }

    std::printf("replayed %zu corpus inputs and %zu mutations\n", inputs.size(), mutated);
    if (frameworkAssertions() > 0)
    {
        std::fprintf(stderr, "%d framework assertions fired\n", frameworkAssertions());
        return 1;
    }
    return 0;
}
