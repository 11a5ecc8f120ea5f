// Cost of the collection asset store: the first sharedAssetStore call of a
// process (archive digest, twenty member digests, WAV decodes, audio digests
// and frame detections) against the 0.3 s goal; then a fresh store's full
// check over the same archive, the first bank load and a cached one.
#include "bench/plugin/BenchSupport.h"
#include "content/factory/CollectionAssetStore.h"

#include <cstdio>

using namespace tembra::bench;
using namespace tembra::factoryCollection;

int main()
{
    juce::String error;
    const auto start = Clock::now();
    const auto store = sharedAssetStore(error);
    const double first = millisecondsSince(start);
    if (store == nullptr)
    {
        std::printf("the store failed: %s\n", error.toRawUTF8());
        return 1;
    }
    std::printf("%-52s %8.2f ms\n", "first sharedAssetStore (one per process)", first);
    reportBudget("first sharedAssetStore", first, 300.0);

    measure("full check of a fresh store", 5, [] {
        ImmutableAssetStore fresh(embeddedAssetPack());
        juce::String e;
        fresh.validate(e);
    });
    int asset = 0;
    measure("first load of a bank (read, decode, mip bank)", 10, [&] {
        ImmutableAssetStore fresh(embeddedAssetPack());
        juce::String e;
        fresh.validate(e);
        (void) fresh.load(generated::assets[asset++ % 20].id, e);
    });
    measure("cached load", 1000, [&] { (void) store->load(generated::assets[0].id, error); });
    return 0;
}
