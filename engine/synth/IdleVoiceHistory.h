// What the engine handed its voices while some of them were never built:
// the intake such a voice would have received, kept in a short form so that a
// voice built at its first note can take it then and start in the state it
// would be in had it been built with the engine.
//
// Short form. After a prepare (which ends in a restart) the voices hold the
// record of that prepare; an audition restarts them and hands them its record
// and performance values. Between those barriers the voices receive only steps
// that set their state to values of their own (restart, stop, transport
// start, first-note arm, banks): of each kind only the last one counts, in the
// order of those last ones. The tempo is kept as the last one and taken last.
#pragma once

#include "engine/records/SynthVoiceParameters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace tembra
{
class WavetableBank;

struct IdleVoiceHistory
{
    enum class Step : std::uint8_t
    {
        restart,
        stop,
        transportStart,
        armFirstNote,
        banks
    };
    static constexpr int stepKinds = 5;

    // Steps since the last barrier, each kind at most once, oldest first.
    struct Steps
    {
        std::array<Step, stepKinds> order {};
        int count = 0;

        void add(Step s) noexcept
        {
            auto* end = order.data() + count;
            auto* at = std::find(order.data(), end, s);
            if (at != end)
            {
                std::copy(at + 1, end, at);
                --count;
            }
            order[static_cast<std::size_t>(count++)] = s;
        }
        void clear() noexcept { count = 0; }
    };

    struct Performance
    {
        float wheel = 0.0f, pressure = 0.0f, timbre = 0.0f, controller = 0.0f;
        std::array<float, 8> macros {};
    };

    IdleVoiceHistory()
        : prepareRecord(std::make_unique<SynthVoiceParameters>()), auditionRecord(std::make_unique<SynthVoiceParameters>())
    {
    }

    // [message] A prepare at `rate` that handed `record` (then restarted).
    void prepared(double rate, const SynthVoiceParameters& record, std::uint32_t overtoneLent, std::uint32_t playersLent) noexcept
    {
        isPrepared = true;
        sampleRate = rate;
        *prepareRecord = record;
        overtoneLentAtPrepare = overtoneLent;
        playersLentAtPrepare = playersLent;
        auditioned = false;
        beforeAudition.clear();
        afterBarrier.clear();
    }

    // [audio] An audition: restart, `record`, then the performance values.
    void auditionStarted(const SynthVoiceParameters& record, const Performance& values) noexcept
    {
        for (int i = 0; i < afterBarrier.count; ++i)
            beforeAudition.add(afterBarrier.order[static_cast<std::size_t>(i)]);
        afterBarrier.clear();
        auditioned = true;
        *auditionRecord = record;
        performance = values;
    }

    void add(Step s) noexcept { afterBarrier.add(s); }

    void banksChanged(const std::array<const WavetableBank*, 4>& next) noexcept
    {
        banks = next;
        add(Step::banks);
    }

    void tempoChanged(double bpm) noexcept
    {
        tempoSet = true;
        tempo = bpm;
    }

    // Replays the history on a voice just built and wired; `prepareVoice`
    // runs the engine's prepare of one voice (slot index, prepare, record).
    template <class VoiceT, class Prepare, class Borrow>
    void replay(VoiceT& v, Prepare&& prepareVoice, Borrow&& borrow) const noexcept
    {
        // Slots lent before the prepare are borrowed before it, the rest last.
        if (isPrepared)
        {
            borrow(overtoneLentAtPrepare, playersLentAtPrepare);
            prepareVoice(v, sampleRate, *prepareRecord);
            v.restartForEngine();
        }
        if (auditioned)
        {
            run(v, beforeAudition);
            v.restartForEngine();
            v.setParameters(*auditionRecord);
            v.setChannelPerformanceModulators(performance.wheel, performance.pressure, performance.timbre,
                                              performance.controller, performance.macros.data());
        }
        run(v, afterBarrier);
        if (tempoSet)
            v.setTempoBpm(tempo);
        const std::uint32_t all = ~std::uint32_t { 0 };
        borrow(isPrepared ? ~overtoneLentAtPrepare : all, isPrepared ? ~playersLentAtPrepare : all);
    }

    bool isPrepared = false;
    double sampleRate = 0.0;
    std::unique_ptr<SynthVoiceParameters> prepareRecord;
    std::uint32_t overtoneLentAtPrepare = 0;
    std::uint32_t playersLentAtPrepare = 0;
    bool auditioned = false;
    std::unique_ptr<SynthVoiceParameters> auditionRecord;
    Performance performance;
    Steps beforeAudition;
    Steps afterBarrier;
    std::array<const WavetableBank*, 4> banks {};
    bool tempoSet = false;
    double tempo = 0.0;

private:
    template <class VoiceT>
    void run(VoiceT& v, const Steps& steps) const noexcept
    {
        for (int i = 0; i < steps.count; ++i)
            switch (steps.order[static_cast<std::size_t>(i)])
            {
                case Step::restart: v.restartForEngine(); break;
                case Step::stop: v.forceStop(); break;
                case Step::transportStart: v.transportStartLfos(); break;
                case Step::armFirstNote: v.armFirstNoteLfos(); break;
                case Step::banks: v.setWavetableBanks(banks[0], banks[1], banks[2], banks[3]); break;
            }
    }
};
} // namespace tembra
