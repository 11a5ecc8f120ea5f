/*
 * Models a resonant comb circuit as a recursive filter with taps near lag 0, one delay and two
 * delays, followed by a tone low-pass and a small leak term. It runs at twice the base rate; the
 * sample entry point converts to and from the caller's rate around the internal step. Settings
 * interpolate tabled coefficients, stabilise them and adapt them to the internal rate. A new delay
 * starts a second kernel with its own output ring, which is crossfaded in and then takes over the
 * long history. Both kernels share the input history. Prepare must come first, then the settings.
 */
#include "engine/filters/VectorDistCombFilter.h"

#include "engine/core/FiniteValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tembra
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// The cells of the safety scale that are not 1: interval, character
// position, first resonance position, count, values in resonance order.
struct SafeRun
{
    int interval, character, first, count;
    // Sized for the longest run. Shorter runs leave zeros at the end, which count keeps out of the
    // table.
    double values[29];
};
// The runs meet across the resonance knots. The last row of interval 0 repeats the first values of
// interval 1 (0.9962662678 at character position 32), and interval 1 returns to 1 in row 32, where
// interval 2 begins. Edited values must keep these joins or the scale jumps at a knot.
constexpr SafeRun safeRuns[] {
    { 0, 31, 32, 1, { 0.999521837 } },
    { 0, 32, 32, 1, { 0.9962662678 } },
    { 1, 28, 15, 5, { 0.9996490837, 0.999161106, 0.9990119253, 0.9992268957, 0.9998290374 } },
    { 1, 29, 12, 11, { 0.9987769487, 0.99733233, 0.9960906316, 0.9951112994, 0.9944372258, 0.9941018856, 0.994133159, 0.9945567767, 0.9953982653, 0.9966846085, 0.9984463656 } },
    { 1, 30, 9, 16, { 0.9993706249, 0.9979725845, 0.9963365668, 0.9946493968, 0.9930515258, 0.9916384979, 0.9904760028, 0.9896113575, 0.9890811519, 0.9889160824, 0.9891442644, 0.9897938797, 0.9908950374, 0.9924824382, 0.994597181, 0.9972902127 } },
    { 1, 31, 0, 27, { 0.999521837, 0.999310853, 0.9990724882, 0.9987999139, 0.9984834899, 0.9981090206, 0.9976540617, 0.9970808844, 0.9963221755, 0.9952704081, 0.9938509311, 0.9921545378, 0.9903605558, 0.9886202375, 0.9870392916, 0.9856905291, 0.9846260098, 0.9838855631, 0.9835021556, 0.9835054405, 0.983925228, 0.9847931952, 0.9861462486, 0.9880290069, 0.9904993712, 0.993634984, 0.9975442657 } },
    { 1, 32, 0, 29, { 0.9962662678, 0.9959335201, 0.9955671387, 0.9951604093, 0.9947041744, 0.9941856995, 0.9935860078, 0.9928750779, 0.9920031407, 0.9908898166, 0.9894526332, 0.9877192667, 0.9858386104, 0.9839663487, 0.9822182753, 0.9806746925, 0.9793925137, 0.9784140249, 0.9777729206, 0.9774981538, 0.9776171898, 0.9781575728, 0.9791500615, 0.9806307177, 0.9826458493, 0.9852614048, 0.9885826315, 0.9928010384, 0.9983026884 } },
};

std::array<std::array<std::array<double, 33>, 33>, 4> makeSafeScale() noexcept
{
    std::array<std::array<std::array<double, 33>, 33>, 4> t {};
    for (auto& interval : t)
        for (auto& row : interval)
            row.fill(1.0);
    // Resonance is the row and character the column, so the run { 1, 31, 0, 27 } fills column 31
    // of interval 1 from row 0 to row 26; row 27 onwards stays 1.
    for (const SafeRun& run : safeRuns)
        for (int i = 0; i < run.count; ++i)
            t[static_cast<std::size_t>(run.interval)][static_cast<std::size_t>(run.first + i)]
             [static_cast<std::size_t>(run.character)] = run.values[i];
    return t;
}

// Coefficients of p(w) = sum p_i w^i (degree 4) after w -> (w + a) / (1 + a w),
// times (1 + a w)^4.
std::array<double, 5> retune(const std::array<double, 5>& p, double a) noexcept
{
    // Expands the substitution one power at a time. With p = w^4 the result is (w + a)^4, whose
    // constant term is a^4; with a = 0 the polynomial comes back unchanged.
    std::array<double, 5> out {};
    for (int i = 0; i <= 4; ++i)
    {
        // (w + a)^i (1 + a w)^(4 - i)
        std::array<double, 5> term {};
        term[0] = 1.0;
        int degree = 0;
        auto multiply = [&](double c0, double c1) {
            // Multiplies term by (c0 + c1 w) in place. Going from the highest power down keeps
            // term[j - 1] at its old value until it has been used. The two loops below make
            // exactly four calls per power, so the index stays within 4.
            for (int j = degree + 1; j >= 1; --j)
                term[static_cast<std::size_t>(j)] = term[static_cast<std::size_t>(j)] * c0 + term[static_cast<std::size_t>(j - 1)] * c1;
            term[0] *= c0;
            ++degree;
        };
        for (int j = 0; j < i; ++j)
            multiply(a, 1.0);
        for (int j = i; j < 4; ++j)
            multiply(1.0, a);
        for (int j = 0; j <= 4; ++j)
            out[static_cast<std::size_t>(j)] += p[static_cast<std::size_t>(i)] * term[static_cast<std::size_t>(j)];
    }
    return out;
}
} // namespace

const std::array<double, 5> VectorDistCombFilter::resonanceKnots_ { { 0.0, 0.25, 0.559064, 0.75, 1.0 } };

// Per character plane and resonance knot: the 29 circuit coefficients,
// cutoff factor, leak frequency (Hz) and leak phase (at 96 kHz).
const std::array<std::array<std::array<double, 32>, 5>, 2> VectorDistCombFilter::nodes_ {{
    {{ // character plane 0
        {{ // resonance 0
            0.9992523471080649, 0, 0, 0,
            0.6983856208444962, 1.621336679479506, 0, 0,
            0, 0, 0, 0,
            0, 0, 0, 0,
            0, 0, 0, 0,
            0, 0, 0, 0,
            0, 0, 0, 0,
            0, 1.0081651921998411, 32.403659471099616, -0.031397327191660614,
        }},
        {{ // resonance 0.25
            1.986451271679315, -0.9864758877087338, 0, 0,
            0.5679621410161291, -0.10091759061519372, -0.4541523266874085, 0,
            0, 1.1337442242883233, -2.261430407498164, 1.1276823884850995,
            0, 0, -0.9533019252330592, -0.7373008852765958,
            1.680945703170999, 0, 0, -0.20635422875453055,
            0.4152612845067716, -0.20891516350351216, 0, 0,
            0.32047282879666694, 1.0415155461095238, -1.3701081890518594, 0,
            0, 0.9939119552694283, 33.12263045584328, 0.7437974969494772,
        }},
        {{ // resonance 0.559064
            2.5817331977016287, -2.17091064367034, 0.589128139552111, 0,
            0.19798800856652188, -0.17406803172177285, -0.1259779681093969, 0.1043123364805611,
            0, 0.6682881539923528, -1.7922462656683376, 1.5816220682465594,
            -0.45766181926010097, 0, -0.5899849109207214, 0.09238502760301412,
            1.0805515930657457, -0.5877925064965278, 0, -0.03047748158690593,
            0.21363419976226095, -0.33625841319060185, 0.15313346367556174, 0,
            0.4250500421707718, 0.4122124823307131, -1.5622473912470016, 0.7250595932999142,
            0, 0.9956628119078268, 36.53477811347447, 0.8437231725319289,
        }},
        {{ // resonance 0.75
            2.48480003088211, -1.9790988848166067, 0.49423373931758463, 0,
            0.07054654293945231, -0.06362444349161932, -0.0372490737468278, 0.031242782906189384,
            0, 0.3816247682468502, -1.0026054013447072, 0.8617924570229459,
            -0.2408127231151164, 0, -0.33220394312543905, 0.02118223520468591,
            0.6161419222664871, -0.30857972132311245, 0, 0.04049929343915687,
            0.08247324866759854, -0.2867018803296261, 0.1637612240127863, 0,
            0.4403234252415975, 0.3652619664417083, -1.4209216560336024, 0.615737830921011,
            0, 0.9952482381570352, 36.10760789739331, 0.8782505551938158,
        }},
        {{ // resonance 1
            2.4556993226392536, -1.921903295677506, 0.4661257733249668, 0,
            -0.00133055806030349, 0.015013433367591221, -0.025177091416548916, 0.01155034043545692,
            0, 0.009780800047843458, -0.02594639142988896, 0.022588165161198725,
            -0.006427670639148775, 0, -0.014018419557114822, -0.0004795374473441602,
            0.029917367789656178, -0.01571974926881842, 0, 0.07991325008026016,
            0.0009500615493891853, -0.2416637527520619, 0.16083173082138788, 0,
            0.4350179805179841, 0.3731744090331291, -1.4023046163635113, 0.5950365243967253,
            0, 0.9936427643150861, 34.45501630425777, 0.9176478231220292,
        }},
    }},
    {{ // character plane 1
        {{ // resonance 0
            1.9333945134317032, -0.9334993107678313, 0, 0,
            -0.23866019934111815, 4.285439709018452, -3.68716646684316, 0,
            0, 0.2806658877204497, -0.5479704645770462, 0.26733072726366947,
            0, 0, 0.16417819478611295, -1.384179546903361,
            1.143684529700206, 0, 0, 0.19583337924192473,
            -0.3807618622830177, 0.18494046226358793, 0, 0,
            -0.0016079181252439964, -0.8143968744897565, 0.7550335432473, 0,
            0, 1.007800988136987, 32.419722187801796, -0.0350369727539238,
        }},
        {{ // resonance 0.25
            2.616354099107879, -2.2388421509237717, 0.6224525697269496, 0,
            0.43601778535152036, 0.45112383202734113, -1.643198520808163, 0.7653061149645116,
            0, 1.2146000896022204, -3.3708375085165354, 3.099743095988348,
            -0.9435101612238136, 0, -0.6368741330130423, -2.2350113237528753,
            4.9532660623979545, -2.0907978263445233, 0, -0.3771913155688907,
            1.2209772396731087, -1.3112852062770832, 0.46752467733944497, 0,
            0.11990925947538748, 2.069679470682284, -3.5963138365770098, 1.4031510084383234,
            0, 0.9942227052716102, 32.77197212414288, 0.788320876683678,
        }},
        {{ // resonance 0.559064
            3.5757899852654735, -4.736261295733669, 2.7451065911036943, -0.5846353145390717,
            0.20236391770173684, -0.24380405521969525, -0.31169091226087486, 0.5486279587792231,
            -0.19547912471182904, 0.549413909454852, -2.070073216949288, 2.915422161835016,
            -1.818280524817008, 0.4235176862495031, -0.3965698432463149, -0.4114471105455426,
            2.889694498607593, -2.9662614874401196, 0.8845826640792178, -0.10882634569413485,
            0.6678644399712494, -1.3507731987585183, 1.1332583261040954, -0.3415232363920226,
            0.05640683392746047, 1.436278316184592, -3.8630040357863566, 3.191725722438411,
            -0.8214072256561537, 0.9936573527382727, 31.947313985926385, 0.8381383129349405,
        }},
        {{ // resonance 0.75
            2.3402562583977664, -1.6924520595536918, 0.352120994431524, 0,
            0.034303469506663346, 0.10625216758151906, -0.2411850240031835, 0.1020565579746741,
            0, 0.38452746690793493, -1.048930177761816, 0.9454317443195664,
            -0.2810359940887075, 0, -0.3264552279735533, -0.33325072436940634,
            1.098926191274187, -0.44458289026791253, 0, -0.020786954524138264,
            0.4770662922306969, -0.8922035846268104, 0.43595415494291256, 0,
            0.5018764933279541, 0.7245877686057486, -1.922114326663323, 0.6955922812495915,
            0, 0.9945571084195124, 35.84757691325504, 0.8812799395247509,
        }},
        {{ // resonance 1
            2.3173009379066567, -1.647321656956562, 0.3299366343202182, 0,
            -0.03181855023173732, 0.11844554802563843, -0.1419961207526457, 0.055542976808153524,
            0, 0.011999657871334269, -0.03330470653524892, 0.030668370470056792,
            -0.009367943379968964, 0, -0.001372764294271198, -0.04585533684238719,
            0.07651199222347829, -0.02968332061405724, 0, 0.030727603904452633,
            0.36006091763821474, -0.8124016168991035, 0.42164461382673246, 0,
            0.5038775894738081, 0.6837910895856681, -1.8570037296934636, 0.669624821542901,
            0, 0.9931294836197753, 34.42794786570627, 0.9225497543168197,
        }},
    }},
}};

const std::array<std::array<std::array<double, 33>, 33>, 4> VectorDistCombFilter::safeScale_ = makeSafeScale();

namespace
{
double internalRateFor(double baseRate) noexcept
{
    // The floor puts the internal rate at 16000 or more; a base rate of 48000 gives 96000.
    return 2.0 * std::max(isFiniteValue(baseRate) ? baseRate : 48000.0, 8000.0);
}

int fadeLengthAt(double rate) noexcept
{
    // Five milliseconds of samples: 480 at 96000.
    return std::max(static_cast<int>(0.005 * rate), 16);
}
} // namespace

int VectorDistCombFilter::fadeLength() const noexcept
{
    // A new kernel gains one valid output per step, so at hand-over it holds at most this many.
    // Staying 4 below the ring length means none of them has been overwritten. A ring shortened by
    // a small lent area therefore shortens the fade.
    return std::min(fadeLengthAt(internalRate), shortRing.length - 4);
}

std::size_t VectorDistCombFilter::storageBytes(double baseRate) noexcept
{
    const int shortLength = fadeLengthAt(internalRateFor(baseRate)) + 4;
    // Must agree with the layout laid out in prepare: input history, long output history, then the
    // short ring.
    return historyBytes + KernelStorage::aligned(static_cast<std::size_t>(shortLength) * sizeof(double));
}

void VectorDistCombFilter::prepare(double sampleRate, double baseRate, KernelWorkArea lent)
{
    internalRate = internalRateFor(baseRate);
    callerRate = std::max(isFiniteValue(sampleRate) ? sampleRate : internalRate, 8000.0);
    // Chooses the conversion. With an internal rate of 96000, a caller at 48000 gives -1 (two
    // internal steps per sample), 96000 gives 0 (one step) and 192000 gives 1 (one step per two
    // samples).
    mode = callerRate > 1.5 * internalRate ? 1 : (callerRate < 0.75 * internalRate ? -1 : 0);

    std::int32_t shortLength = fadeLengthAt(internalRate) + 4;
    constexpr std::int32_t fewest = 20;
    std::byte* area;
    // The lent area is used when it holds both histories and at least 20 short ring entries, which
    // still allows a fade of 16 samples. Otherwise the filter claims its own memory.
    if (lent.data != nullptr && lent.bytes >= historyBytes + fewest * sizeof(double))
    {
        // Only the short ring gives way in a tight area; the histories keep their full length
        // because the delay taps reach far back into them.
        shortLength = std::min(shortLength, static_cast<std::int32_t>((lent.bytes - historyBytes) / sizeof(double)));
        area = storage.claim(0, lent);
    }
    else
    {
        area = storage.claim(storageBytes(baseRate), {});
    }
    inputs = reinterpret_cast<float*>(area);
    area += KernelStorage::aligned(historyLength * sizeof(float));
    longRing = { reinterpret_cast<double*>(area), historyLength, 0 };
    area += KernelStorage::aligned(historyLength * sizeof(double));
    shortRing = { reinterpret_cast<double*>(area), shortLength, 0 };

    // Warping factor between the two rates: 0 when they match, 1/3 when the internal rate is half
    // the design rate, -1/3 when it is double. Its magnitude stays below 1.
    alpha = (designRate - internalRate) / (designRate + internalRate);
    // Clamped settings are not negative, so -1 makes the next set recompute everything. The
    // coefficients are still adapted to the former rate until then.
    lastResonance = lastCharacter = lastPitch = lastCutoff = -1.0f;
    reset();
}

void VectorDistCombFilter::reset() noexcept
{
    // The delay survives the reset, and requestedDelay is set to match it, so the next step does
    // not start a fade by itself. The ring contents are left as they are, since stepCircuit takes
    // a lag beyond validCount as 0.
    const std::int32_t delay = active.delay;
    active = {};
    incoming = {};
    active.delay = delay;
    incoming.delay = delay;
    requestedDelay = delay;
    fadeCounter = 0;
    inputPosition = 0;
    longRing.position = 0;
    shortRing.position = 0;
    pairFlag = false;
    storedFirst = 0.0f;
    storedSecond = 0.0f;
    upConverter = {};
    downConverter = {};
    upDelay = 0.0;
    downDelay = 0.0;
    // Makes the next set look at the pitch again, so it can adopt the delay directly while there
    // is no sound to fade from.
    lastPitch = -1.0f;
}

int VectorDistCombFilter::delayForPitch(float pitch, double rate) noexcept
{
    // Pitch 0.75 is 8 octaves above 8.1758 Hz, about 2093 Hz. At 96000 that is 45.87 samples,
    // rounded to 46 and returned as 47 as long as maxDelay is above 46.
    const double f = 8.175798915643707 * std::exp2(10.666666666666666 * static_cast<double>(pitch));
    long long n = static_cast<long long>(std::floor(rate / f + 0.5)) % maxDelay;
    if (pitch == 0.0f)
        n -= 1;
    // The remainder is below maxDelay, so the result lies in 1..maxDelay. At least 1 matters:
    // stepCircuit reads the output at lag W before the current output exists.
    return static_cast<int>(std::max(n, 0LL)) + 1;
}

void VectorDistCombFilter::stabiliseFeedback() noexcept
{
    // A(w) = 1 + a1 w + ... + a4 w^4 with a_i = -c_(i-1): down to reflection
    // coefficients, each kept inside the unit interval, and back up.
    double a[5] { 1.0, -coefficient[0], -coefficient[1], -coefficient[2], -coefficient[3] };
    double k[5] {};
    constexpr double limit = 0.9999999999;
    for (int m = 4; m >= 1; --m)
    {
        const double km = a[m];
        // A reflection coefficient inside the unit interval at every order is the condition for a
        // stable recursion. With c0 = 1.2 and the other three 0, k[1] is -1.2, gets clamped, and
        // c0 comes back as 0.9999999999. A set already inside the interval returns unchanged apart
        // from rounding.
        k[m] = std::clamp(km, -limit, limit);
        double denominator = 1.0 - km * km;
        // Keeps the step down from dividing by zero when a coefficient sits at 1 or -1, and
        // preserves the sign.
        if (std::fabs(denominator) < 1.0e-12)
            denominator = denominator < 0.0 ? -1.0e-12 : 1.0e-12;
        // The lower order is built aside because a[i] and a[m - i] are both needed in their old
        // form. The way back up uses next for the same reason.
        double lower[5] {};
        for (int i = 1; i < m; ++i)
            lower[i] = (a[i] - km * a[m - i]) / denominator;
        for (int i = 1; i < m; ++i)
            a[i] = lower[i];
    }
    double b[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
    for (int m = 1; m <= 4; ++m)
    {
        double next[5] { 1.0, 0.0, 0.0, 0.0, 0.0 };
        for (int i = 1; i < m; ++i)
            next[i] = b[i] + k[m] * b[m - i];
        next[m] = k[m];
        for (int i = 1; i <= m; ++i)
            b[i] = next[i];
    }
    for (int i = 0; i < 4; ++i)
        coefficient[static_cast<std::size_t>(i)] = -b[i + 1];
}

void VectorDistCombFilter::adaptCoefficients() noexcept
{
    if (alpha == 0.0)
        return;
    auto& c = coefficient;
    const std::array<double, 5> feedback { 1.0, -c[0], -c[1], -c[2], -c[3] };
    const std::array<double, 5> newFeedback = retune(feedback, alpha);
    // The constant term of the retuned polynomial. Dividing by it restores the leading 1 that the
    // recursion in stepCircuit assumes. The five tap groups are divided by it too, since they
    // share this denominator; the common factor (1 + a w)^4 cancels between them.
    const double u = newFeedback[0];
    for (int i = 0; i < 4; ++i)
        c[static_cast<std::size_t>(i)] = -newFeedback[static_cast<std::size_t>(i + 1)] / u;
    for (int tap = 0; tap < 5; ++tap)
    {
        // Groups of five start at 4: direct input, output and input one delay back, output and
        // input two delays back. The delay itself is not warped here, as delayForPitch already
        // counts internal samples.
        const std::size_t at = 4 + 5 * static_cast<std::size_t>(tap);
        std::array<double, 5> p {};
        for (std::size_t i = 0; i < 5; ++i)
            p[i] = c[at + i];
        const std::array<double, 5> q = retune(p, alpha);
        for (std::size_t i = 0; i < 5; ++i)
            c[at + i] = q[i] / u;
    }
}

void VectorDistCombFilter::set(float cutoffHz, float resonance, float pitch, float character, bool newHeadroom) noexcept
{
    const float r = isFiniteValue(resonance) ? std::clamp(resonance, 0.0f, 1.0f) : 0.0f;
    const float p = isFiniteValue(pitch) ? std::clamp(pitch, 0.0f, 1.0f) : 0.0f;
    const float ch = isFiniteValue(character) ? std::clamp(character, 0.0f, 1.0f) : 0.0f;
    const float cut = std::clamp(isFiniteValue(cutoffHz) ? cutoffHz : 1000.0f, 1.0f,
                                 static_cast<float>(0.44 * internalRate));

    // This block is the costly part and runs only when resonance or character moved. Its order
    // matters: blend, stabilise, scale the loop, then adapt to the rate.
    if (r != lastResonance || ch != lastCharacter)
    {
        lastResonance = r;
        lastCharacter = ch;
        const auto& K = resonanceKnots_;
        const int u = r <= 0.25f ? 0 : r <= 0.559064f ? 1 : r <= 0.75f ? 2 : 3;
        const auto ui = static_cast<std::size_t>(u);
        const double tr = std::clamp((r - K[ui]) / (K[ui + 1] - K[ui]), 0.0, 1.0);
        // Character moves from plane 0 to plane 1 up to 0.2865497 and stays on plane 1 above that,
        // where driveGain takes over.
        const double tc = std::clamp(ch / 0.2865497, 0.0, 1.0);
        std::array<double, 32> row {};
        for (std::size_t i = 0; i < 32; ++i)
        {
            const double plane0 = std::lerp(nodes_[0][ui][i], nodes_[0][ui + 1][i], tr);
            const double plane1 = std::lerp(nodes_[1][ui][i], nodes_[1][ui + 1][i], tr);
            row[i] = std::lerp(plane0, plane1, tc);
        }
        for (std::size_t i = 0; i < numCoefficients; ++i)
            coefficient[i] = row[i];
        // A blend of stable recursions need not be stable, so the interpolated feedback is checked
        // again here.
        stabiliseFeedback();

        // Capping the cell at 31 keeps the upper neighbour at 32, the last of 33 positions. At tr
        // = 1 the cell is 31 with a fraction of 1, which reads row 32 exactly.
        const int S = std::min(static_cast<int>(32.0 * tr), 31);
        const int C = std::min(static_cast<int>(32.0 * tc), 31);
        const double fc = 32.0 * tc - C, fr = 32.0 * tr - S;
        const auto& table = safeScale_[ui];
        const auto s0 = static_cast<std::size_t>(S), c0 = static_cast<std::size_t>(C);
        const double low = std::lerp(table[s0][c0], table[s0][c0 + 1], fc);
        const double high = std::lerp(table[s0 + 1][c0], table[s0 + 1][c0 + 1], fc);
        // Resonance 0.4 lies in interval 1 at tr = 0.485, so row 15 with fraction 0.53; full
        // character picks column 32. Between 0.98067 and 0.97939 this gives Z of about 0.980.
        const double Z = std::lerp(low, high, fr);
        for (std::size_t i = 0; i < 5; ++i)
        {
            // The output one delay back has passed the loop once and takes Z, the one two delays
            // back takes Z squared, about 0.960 in that case. The input taps are not part of the
            // loop and keep their values.
            coefficient[9 + i] *= Z;
            coefficient[19 + i] *= Z * Z;
        }

        cutoffFactor = row[29];
        leakOmega = 2.0 * pi * row[30] / internalRate;
        // The phase is a position within one sample, so its distance from the middle is rescaled
        // to keep the same time at another rate.
        leakPhase = (row[31] - 0.5) * internalRate / designRate + 0.5;
        adaptCoefficients();
        // Resonance 0 gives a q of about 0.50 and resonance 1 about 1.33. The root stays below
        // 0.63, so the divisor cannot reach zero.
        const double q = 0.5 / (1.0 - std::pow(0.15 * r, 0.25))
                         * std::exp(0.0032520469584552164 + 0.009947131413044853 * r / 2.0);
        toneDamping = 1.0 / q;
        // Equals 1 up to the end of the character blend, where step skips the shaper, and rises to
        // about 35.4 at character 1.
        driveGain = std::exp(5.0 * std::max(static_cast<double>(ch) - 0.2865497, 0.0));
        // The tone coefficients below depend on cutoffFactor and toneDamping, so an unchanged
        // cutoff must be processed again.
        lastCutoff = -1.0f;
    }

    headroom = newHeadroom;

    if (p != lastPitch)
    {
        lastPitch = p;
        requestedDelay = delayForPitch(p, internalRate);
        // Without any history the delay can change at once. Otherwise only the request is stored
        // and step fades to it.
        if (active.validCount == 0 && fadeCounter == 0)
            active.delay = requestedDelay;
    }

    if (cut != lastCutoff)
    {
        lastCutoff = cut;
        // The tabled factor can exceed 1 (1.008 at resonance 0), so the product is limited again
        // to keep the tangent away from its pole.
        toneG = std::tan(pi * std::min(cutoffFactor * cut, 0.44 * internalRate) / internalRate);
        toneLoopGain = 1.0 / (toneG * toneG + toneDamping * toneG + 1.0);
    }
}

float VectorDistCombFilter::stepCircuit(Kernel& kernel, Ring& ring) noexcept
{
    const auto& c = coefficient;
    const std::int32_t valid = kernel.validCount;
    const std::int32_t W = kernel.delay;
    auto input = [&](std::int32_t lag) -> double {
        // Lags beyond validCount count as silence. This lets a new kernel start clean on an input
        // history that already holds older samples, and keeps reads away from leftover ring
        // contents.
        if (lag > valid)
            return 0.0;
        std::int32_t i = inputPosition - lag;
        if (i < 0)
            i += historyLength;
        return inputs[i];
    };
    auto output = [&](std::int32_t lag) -> double {
        if (lag > valid)
            return 0.0;
        std::int32_t i = ring.position - lag;
        if (i < 0)
            i += ring.length;
        return ring.data[i];
    };
    double v = 0.0;
    // Coefficients 0..3 weigh outputs at lags 1..4. The loop after this adds 4..8 on the input at
    // lags 0..4, then 9..13 and 14..18 on output and input around W, and 19..23 and 24..28 around
    // 2 W.
    for (std::int32_t i = 1; i <= 4; ++i)
        v += c[static_cast<std::size_t>(i - 1)] * output(i);
    for (std::int32_t i = 0; i <= 4; ++i)
    {
        const auto n = static_cast<std::size_t>(i);
        v += c[4 + n] * input(i);
        v += c[9 + n] * output(W + i) + c[14 + n] * input(W + i);
        v += c[19 + n] * output(2 * W + i) + c[24 + n] * input(2 * W + i);
    }
    // Tested before v is stored, so a runaway value does not enter the ring. Just this kernel is
    // cleared; the other one of a fade carries on.
    if (!isFiniteValue(v) || std::fabs(v) > 1.0e10)
    {
        clearKernel(kernel);
        return 0.0f;
    }
    ring.data[ring.position] = v;
    kernel.validCount = std::min(valid + 1, maxValidCount);

    const double y = (1.0 - alpha) * v - alpha * kernel.previousTone;
    // The tone filter is fed the difference between successive y values. For a constant y it
    // therefore settles to 0, leaving -leakOmega * y as the output.
    const double band = toneLoopGain * (toneG * (y - kernel.previousTone - kernel.ic2) + kernel.ic1);
    const double low = kernel.ic2 + toneG * band;
    kernel.ic1 = 2.0 * band - kernel.ic1;
    kernel.ic2 = 2.0 * low - kernel.ic2;
    const double out = low - leakOmega * ((1.0 - leakPhase) * y + leakPhase * kernel.previousTone);
    // Must follow the line above, which still needs the tone input of the previous step.
    kernel.previousTone = y;
    return isFiniteValue(out) ? static_cast<float>(out) : 0.0f;
}

void VectorDistCombFilter::handOver() noexcept
{
    // The incoming kernel's outputs move to the long history, at the same lags.
    for (std::int32_t lag = 0; lag < incoming.validCount; ++lag)
    {
        // Lag 0 is the sample written in this very step, so the copy has to run before either
        // position advances. It overwrites what the outgoing kernel left at those lags; older
        // entries stay hidden by the copied validCount.
        std::int32_t from = shortRing.position - lag;
        if (from < 0)
            from += shortRing.length;
        std::int32_t to = longRing.position - lag;
        if (to < 0)
            to += longRing.length;
        longRing.data[to] = shortRing.data[from];
    }
    active = incoming;
}

float VectorDistCombFilter::step(float input) noexcept
{
    double x = input;
    if (driveGain > 1.000001)
    {
        // Headroom lowers the level into the curve by 16 and raises it again afterwards, moving
        // the bound from 3 to 48. At gain 35.4 an input of 0.1 becomes about 2.48 without it and
        // 3.54 with it.
        const double s = headroom ? 0.0625 : 1.0;
        x = 3.0 * std::tanh(driveGain * s * x / 3.0) / s;
    }
    // A delay requested during a fade waits here until that fade has ended; the last request wins.
    if (fadeCounter == 0 && requestedDelay != active.delay)
    {
        incoming = {};
        incoming.delay = requestedDelay;
        fadeCounter = 1;
    }
    // Stored before the circuits run, because both read the current input at lag 0.
    inputs[inputPosition] = static_cast<float>(x);
    const float a = stepCircuit(active, longRing);
    float result = a;
    if (fadeCounter > 0)
    {
        const float b = stepCircuit(incoming, shortRing);
        const int length = fadeLength();
        const int e = fadeCounter;
        // On the last fade step the incoming kernel is used alone and becomes the active one.
        if (e >= length)
        {
            handOver();
            fadeCounter = 0;
            result = b;
        }
        else
        {
            // Raised cosine weight: near 0 at the start, 0.5 halfway and close to 1 just before
            // the hand-over, so the change has no corners.
            const double h = 0.5 - 0.5 * std::cos(pi * e / length);
            result = static_cast<float>(a + h * (b - a));
            ++fadeCounter;
        }
    }
    if (++inputPosition >= historyLength)
        inputPosition = 0;
    // The long ring shares the input position, so equal lags in both histories mean the same
    // moment. The short ring has its own length and wraps by itself.
    longRing.position = inputPosition;
    if (++shortRing.position >= shortRing.length)
        shortRing.position = 0;
    return result;
}

float VectorDistCombFilter::process(float input) noexcept
{
    if (inputs == nullptr)
        return input;
    // A non-finite input would stay in the converters' states for good.
    const double x = isFiniteValue(input) ? static_cast<double>(input) : 0.0;
    if (mode == 0)
        return step(static_cast<float>(x));
    if (mode < 0)
    {
        // The two converter branches give the two internal samples of one caller sample, and they
        // have to pass step in this order since it carries state.
        const double p = upConverter.runA(x);
        const double q = upConverter.runB(x);
        const double r1 = step(static_cast<float>(p));
        const double r2 = step(static_cast<float>(q));
        // The second branch is held over to the next call, so r1 is combined with the result from
        // the previous pair.
        const double out = 0.5 * (downConverter.runA(r1) + downDelay);
        downDelay = downConverter.runB(r2);
        return static_cast<float>(out);
    }
    if (!pairFlag)
    {
        // The first sample of a pair is only kept, and the output left from the previous pair is
        // returned; after a reset that is 0.
        storedFirst = static_cast<float>(x);
        pairFlag = true;
        return storedSecond;
    }
    pairFlag = false;
    const double u = 0.5 * (downConverter.runA(storedFirst) + downDelay);
    downDelay = downConverter.runB(x);
    const double v = step(static_cast<float>(u));
    // One internal step yields two caller samples. The first is returned now and this one at the
    // next call.
    storedSecond = static_cast<float>(upConverter.runB(v));
    return static_cast<float>(upConverter.runA(v));
}
} // namespace tembra
