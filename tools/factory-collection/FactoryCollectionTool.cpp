// tembra_factory_collection --out <project root> | --check <project root>
// Builds the compiled factory collection (README.md) and writes it into the
// tree, or compares it byte for byte with the committed files.
#include "tools/factory-collection/CollectionBuild.h"

#include <iostream>

namespace tembra::collectionBuild
{
juce::String assetTableSource(const std::vector<BuiltAsset>& assets, const juce::String& archiveSha256)
{
    juce::String text;
    text << "// Written by tools/factory-collection with Tembra3CollectionTables.zip; do not edit.\n"
         << "#include \"content/factory/CollectionTables.h\"\n\n"
         << "namespace tembra::factoryCollection::generated\n{\n"
         << "const char* const archiveSha256 = " << cString(archiveSha256) << ";\n\n"
         << "const Asset assets[] = {\n";
    for (const auto& a : assets)
    {
        text << "    {" << cString("factory:collection:v1:" + a.wavSha256) << ",\n     " << cString(a.name) << ",\n     "
             << cString("Wavetables/" + a.wavSha256 + ".wav") << ",\n     " << cString(a.wavSha256) << ",\n     "
             << juce::String(static_cast<juce::int64>(a.wav.getSize())) << ",\n     "
             << cString("Wavetables/" + a.wavSha256 + ".tembra3wt") << ",\n     " << cString(a.sidecarSha256) << ",\n     "
             << juce::String(static_cast<juce::int64>(a.sidecar.getSize())) << ",\n     " << cString(a.audioSha256)
             << ",\n     2048, 64, 48000.0, " << floatLiteral(a.confidence) << ", false},\n";
    }
    text << "};\n} // namespace tembra::factoryCollection::generated\n";
    return text;
}
} // namespace tembra::collectionBuild

int main(int argc, char** argv)
{
    using namespace tembra::collectionBuild;
    const juce::String mode = argc == 3 ? argv[1] : "";
    if (mode != "--out" && mode != "--check")
    {
        std::cerr << "usage: tembra_factory_collection --out|--check <project root>\n";
        return 2;
    }
    const juce::File root(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));

    juce::String error;
    std::vector<BuiltAsset> assets;
    Outputs outputs;
    if (!buildAssets(assets, error) || !programTableSources(assets, outputs, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    juce::MemoryBlock starter;
    if (!buildStarterArchive(starter, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    outputs["content/factory/starter/Tembra3Starter.zip"] = starter;
    const auto archive = buildArchive(assets);
    outputs["content/factory/collection/Tembra3CollectionTables.zip"] = archive;
    const auto assetTable = assetTableSource(assets, sha256Hex(archive.getData(), archive.getSize()));
    outputs["content/factory/collection/CollectionAssetTable.cpp"] =
        juce::MemoryBlock(assetTable.toRawUTF8(), assetTable.getNumBytesAsUTF8());

    int differences = 0;
    for (const auto& [path, bytes] : outputs)
    {
        const auto file = root.getChildFile(path);
        if (mode == "--out")
        {
            file.getParentDirectory().createDirectory();
            if (!file.replaceWithData(bytes.getData(), bytes.getSize()))
            {
                std::cerr << "cannot write " << path << "\n";
                return 1;
            }
            continue;
        }
        juce::MemoryBlock committed;
        if (!file.loadFileAsData(committed) || committed != bytes)
        {
            std::cerr << path << " differs from what the build gives (run with --out and commit)\n";
            ++differences;
        }
    }
    for (size_t a = 0; a < assets.size(); ++a)
        std::cout << assets[a].name << ": candidate " << assets[a].variant << "\n";
    return differences == 0 ? 0 : 1;
}
