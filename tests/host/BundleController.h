// The bundle's own VST3 edit controller beside a hosted instance's component,
// as a host pairs them: for tests that ask the controller directly.
#pragma once

#include "tests/host/HostedBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <map>

namespace tembra::test
{
using namespace Steinberg;

// Loads the plug-in's shared library, has its factory create the edit controller that belongs to a
// hosted component, and connects the two. queryInterfaceOf returns a pointer whose reference the
// caller must release, while componentOf only borrows the component from the plug-in instance.
// BundleController keeps a plain reference to that component, so the hosted instance must outlive
// it. Construction stops at the first failure and get() then returns null; check it before calling
// parameterTitles(), which uses the controller directly.
template <typename Interface>
inline Interface* queryInterfaceOf(FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid.toTUID(), &found) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(found);
}

// The hosted instance's VST3 component.
inline Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    // JUCE calls the visitor function that matches the plug-in's format, so for anything but a
    // VST3 the pointer stays null.
    struct Finder : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } finder;
    plugin.getExtensions(finder);
    return finder.component;
}

// The bundle's own edit controller, made by its factory and connected to the
// component JUCE's hosting created, as a host pairs them.
class BundleController
{
public:
    explicit BundleController(Vst::IComponent& componentIn) : component(componentIn)
    {
        const auto binaries = tembra::test::bundleFile().getChildFile("Contents").findChildFiles(
            juce::File::findFiles, true, "*.so");
        // This and the later early returns leave the remaining pointers null, which the destructor
        // tests one by one.
        if (binaries.isEmpty() || !library.open(binaries[0].getFullPathName()))
            return;
        using GetFactory = IPluginFactory* (*)();
        auto getFactory = reinterpret_cast<GetFactory>(library.getFunction("GetPluginFactory"));
        if (getFactory == nullptr || (factory = getFactory()) == nullptr)
            return;

        TUID controllerId {};
        // The component itself names its controller class, so no class id has to be repeated here.
        if (component.getControllerClassId(controllerId) != kResultOk)
            return;
        void* made = nullptr;
        if (factory->createInstance(controllerId, Vst::IEditController::iid.toTUID(), &made) != kResultOk)
            return;
        controller = static_cast<Vst::IEditController*>(made);
        // No host context is passed. The destructor balances this call with terminate().
        controller->initialize(nullptr);

        componentConnection = queryInterfaceOf<Vst::IConnectionPoint>(&component);
        controllerConnection = queryInterfaceOf<Vst::IConnectionPoint>(controller);
        // Connecting is optional in VST3, so it is done only if both sides offer the interface,
        // and in both directions so that each can send to the other.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            controllerConnection->connect(componentConnection);
            componentConnection->connect(controllerConnection);
        }
    }

    // Undoes the constructor backwards: disconnect while both interfaces are held, release them,
    // terminate and release the controller, then release the factory. The library member is
    // destroyed after this body, so the plug-in's code is still loaded during these calls.
    ~BundleController()
    {
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect(controllerConnection);
            controllerConnection->disconnect(componentConnection);
        }
        for (auto* connection : { componentConnection, controllerConnection })
            if (connection != nullptr)
                connection->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (factory != nullptr)
            factory->release();
    }

    Vst::IEditController* get() const noexcept { return controller; }

    std::map<Vst::ParamID, juce::String> parameterTitles() const
    {
        std::map<Vst::ParamID, juce::String> titles;
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            // Titles are UTF-16 and are read through JUCE's own 16-bit character type. A parameter
            // whose info call fails is left out, and the map orders titles by id, not by index.
            if (controller->getParameterInfo(i, info) == kResultOk)
                titles[info.id] = juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title)));
        }
        return titles;
    }

private:
    Vst::IComponent& component;
    juce::DynamicLibrary library;
    IPluginFactory* factory = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentConnection = nullptr;
    Vst::IConnectionPoint* controllerConnection = nullptr;
};
} // namespace tembra::test
