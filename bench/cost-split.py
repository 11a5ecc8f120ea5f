#!/usr/bin/env python3
"""Split a callgrind profile (--dump-instr=yes) by function and by kind of work.

usage: cost-split.py PROFILE [--top N] [--perf PERF_DATA]

Prints, per function, the instructions (self cost) and the floating-point
arithmetic it executed counted in lanes (a packed add of four floats counts
four; an FMA counts two per lane), and divisions and roots in lanes, from the
profile's per-instruction counts and objdump of each object. Then sums them
by kind with the name rules below (first match wins).
"""
import re, subprocess, sys, collections, functools

RULES = [
    # (kind, regex on the function name), first match wins; libm's own
    # functions count as library calls whatever their names
    ("library calls", r"^(sin|cos|sincos|tan|tanh|exp|exp2|expm1|log|log1p|log2|log10|pow|sqrt|cbrt|atan|atan2|sinh|cosh|__(sin|cos|tan|exp|log|pow|tanh|atan|sincos|ieee754|expm1|log1p)\w*|\w+f)(@.*)?$|laneSines|fxLaneSines|fxLogCosh"),
    ("copies", r"mem(cpy|move|set)|__memcpy|__memset|__memmove"),
    ("voice filters (recursions)", r"StateVariableFilter|CharacterFilter::(process[A-Z]|run|drive|finish|SerialPipe)|FilterCircuitKernels::(?!pairedCircuit)|circuitQuadLanes|CircuitQuadLanes|PureAnalogFilter|solveDiode|Ladder|otaPair|svfShaper|FilterPath|CombFilter|FormantFilter|ZadedReverbFilter|Voice::processFilterRouter|Voice::runFilterSegments|SerialRouter|processFedQuad"),
    ("decimation (recursions)", r"OversamplingLowpass|Halfband|DCBlock|DcBlock"),
    ("FX recursions (reverb networks, all-pass chains, feedback lines, filters)", r"SpatialReverb|DiffusionTank|SpaceReverb::(diffuse|late|space)|Phaser|[Aa]llpass|Flanger|CharacterDelay|Comb|Vocoder|Biquad|Formant|VectorMorph|Equalizer|Contour|TunedResonance|Resonator|Limiter|Dynamics|Shelf|CoreFilterEffects|delayBlock"),
    ("FX other (taps, ensembles, wrappers)", r"FxRack|ExpandedFx|SpaceReverb|Ensemble|Chorus|TapField|Vector\w*::|Spectrum(Effect|Shaper|Gain|Pitch)|StereoTools|Convolution|PitchHarmony|Shimmer|Saturator|Glowmelt|GLOWMELT|ImpulseReverb|Fx\w*::|\bfx\w*"),
    ("oscillators and sources", r"Oscillator::(add|render|read|binade|step)|Wavetable|SpectrumPartial|partialLaw|sumPartialRun|StereoOvertone|Overtone|Prism|Zaded|zaded|Crosswind|Ember|Reed|Foundry|Voltage|Vintage|FMOperator|FmOperator|FM\w*Bank|DoraziCloud|GrainCloud|SampleVoice|SamplePlayer|ClassicEngine|classic|SourceEngine|WaveCircuit|PartialStructure|NoiseSource|SubOsc|binadeRun|HardDigital|architectureLanes|renderModel|Fm4OperatorBank|prismVoices|fmFrameSteps|settledIncrements|SpectrumTableCore|Oscillator::(driveRun|declick)|DriftPhase"),
    ("control and modulation", r"Modulation|LFO|Lfo|ADSR|Envelope|MSEG|Mseg|Smooth|evaluate|Route|route|finishControlBlock|ControlBlock|Tuning|Unison|setParameters|applySource|setCutoff|retune|Retune|updateFilter|Lorenz|Random|refresh|characteristicDrive|updatePole|updateCircuit|sameSettings|memcmp|coreFxMap"),
    ("voice glue (stretches, mixing, amplitude, pairing)", r"Voice::|SynthEngine|renderVoice|Stretch|Lean|DecimationPairing|pairsCircuits|pairedCircuit|serialPairsPipeline|MidSide|addScaledRun|PerformanceEngine|Tembra3AudioProcessor"),
    ("rest", r".*"),
]

def load(path):
    cost = collections.defaultdict(lambda: collections.Counter())  # (ob, fn) -> addr -> Ir
    names = {"ob": {}, "fn": {}, "cob": None}
    ob = fn = None
    skip = False
    last = 0
    def ref(kind, text):
        m = re.match(r"\((\d+)\)(?:\s+(.*))?", text)
        if not m:
            return text
        table = names["ob" if kind in ("ob", "cob") else "fn"]
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), m.group(1))
    with open(path) as f:
        for line in f:
            if not line or line[0] == "#" or line == "\n":
                continue
            c = line[0]
            if c in "0123456789+-*":
                parts = line.split()
                a = parts[0]
                if a.startswith("0x"):
                    addr = int(a, 16)
                elif a[0] == "+":
                    addr = last + int(a[1:])
                elif a[0] == "-":
                    addr = last - int(a[1:])
                else:
                    addr = last
                last = addr
                if skip:
                    skip = False
                    continue
                if len(parts) >= 3:
                    cost[(ob, fn)][addr] += int(parts[2])
                continue
            key, _, val = line.rstrip("\n").partition("=")
            if key == "ob":
                ob = ref("ob", val)
            elif key == "fn":
                fn = ref("fn", val)
            elif key == "cob":
                ref("cob", val)
            elif key == "cfn" or key == "cfi" or key == "cfl":
                if key == "cfn":
                    ref("fn", val)
            elif key == "calls":
                skip = True
    return cost

FP = re.compile(r"^v?(?P<op>add|sub|mul|div|sqrt|min|max|fn?m(?:add|sub)\d{3}|fmaddsub\d{3}|fmsubadd\d{3})(?P<t>ss|sd|ps|pd)$")

@functools.lru_cache(None)
def disasm(obj):
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-M", "att", obj],
                         capture_output=True, text=True).stdout
    ins = {}
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
        if m:
            ins[int(m.group(1), 16)] = (m.group(2), m.group(3))
    return ins

@functools.lru_cache(None)
def symbols(obj):
    out = subprocess.run(["nm", "-C", "--defined-only", obj], capture_output=True, text=True).stdout
    if not out.strip():
        out = subprocess.run(["nm", "-C", "-D", "--defined-only", obj], capture_output=True, text=True).stdout
    s = {}
    for line in out.splitlines():
        p = line.split(" ", 2)
        if len(p) == 3:
            s.setdefault(p[2].split("@")[0], int(p[0], 16))
    return s

def lanes(mn, ops):
    m = FP.match(mn)
    if not m:
        return 0, 0
    t = m.group("t")
    w = 1
    if t in ("ps", "pd"):
        reg = "zmm" if "zmm" in ops else "ymm" if "ymm" in ops else "xmm"
        w = {"xmm": 16, "ymm": 32, "zmm": 64}[reg] // (4 if t == "ps" else 8)
    op = m.group("op")
    n = w * (2 if "fm" in op else 1)
    d = w if op in ("div", "sqrt") else 0
    return n, d

def split(path):
    cost = load(path)
    byobj = collections.defaultdict(list)
    for (ob, fn), c in cost.items():
        byobj[ob].append((fn, c))
    rows = []
    for ob, fns in byobj.items():
        try:
            ins = disasm(ob)
            syms = symbols(ob)
        except Exception:
            ins, syms = {}, {}
        # load base: the most common (lowest executed address - symbol address)
        votes = collections.Counter()
        for fn, c in fns:
            sa = syms.get(fn.split("@")[0]) or syms.get(fn)
            if sa is not None and c:
                votes[min(c) - sa] += 1
        base = votes.most_common(1)[0][0] if votes else 0
        for fn, c in fns:
            ir = sum(c.values())
            fpl = divl = 0
            for a, n in c.items():
                i = ins.get(a - base)
                if i:
                    l, d = lanes(*i)
                    fpl += l * n
                    divl += d * n
            rows.append((fn, ob, ir, fpl, divl))
    return rows

def kind(fn, ob):
    if ob and "libm.so" in ob:
        return RULES[0][0]
    for k, rx in RULES:
        if re.search(rx, fn):
            return k
    return "rest"

def norm(name):
    """A function's name without return type, arguments, template arguments
    and qualifiers, as perf and callgrind both can print it."""
    name = re.sub(r"\s*\[clone [^\]]*\]", "", name.split("@")[0])
    for open_, close in (("(", ")"), ("<", ">")):
        rx = re.compile(re.escape(open_) + r"[^()<>]*" + re.escape(close))
        while True:
            n = rx.sub("", name)
            if n == name:
                break
            name = n
    name = re.sub(r"\bconst\b", "", name).strip()
    name = name.split(" ")[-1] if " " in name else name
    return name

def perf_split(rows, data):
    """Time shares by kind from `perf report` of a run of the same build,
    keeping only the functions the profile saw under processBlock."""
    known = {}
    for fn, ob, ir, fpl, divl in rows:
        known.setdefault(norm(fn), kind(fn, ob))
    out = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "dso,sym",
                          "--stdio", "-F", "overhead,dso,sym"], capture_output=True, text=True).stdout
    agg = collections.Counter(); total = 0.0; dropped = 0.0
    for line in out.splitlines():
        m = re.match(r"\s*([0-9.]+)%\s+(\S+)\s+\[(.)\]\s+(.*)", line)
        if not m:
            continue
        pc, dso, lvl, sym = float(m.group(1)), m.group(2), m.group(3), m.group(4).strip()
        k = known.get(norm(sym))
        if k is None and "libm" in dso:
            k = RULES[0][0]  # the C library's maths (perf names its entry points)
        if k is None and pc >= 0.02:
            # perf cuts long names: take the profile's function that holds them
            for fn, ob, ir, fpl, divl in rows:
                if sym in fn:
                    k = kind(fn, ob)
                    break
        if k is None:
            dropped += pc
            continue
        agg[k] += pc; total += pc
    return agg, total, dropped

def main():
    args = sys.argv[1:]
    top = 25
    if "--top" in args:
        i = args.index("--top"); top = int(args[i + 1]); del args[i:i + 2]
    perf = None
    if "--perf" in args:
        i = args.index("--perf"); perf = args[i + 1]; del args[i:i + 2]
    rows = split(args[0])
    tot = sum(r[2] for r in rows)
    totf = sum(r[3] for r in rows)
    rows.sort(key=lambda r: -r[2])
    print(f"total {tot/1e6:.1f} M instructions, {totf/1e6:.1f} M FP lane-ops, {sum(r[4] for r in rows)/1e6:.2f} M div/sqrt lanes")
    for fn, ob, ir, fpl, divl in rows[:top]:
        print(f"{ir/1e6:9.1f} M {100*ir/tot:5.1f} %  fp {fpl/1e6:8.1f} M  div {divl/1e6:6.2f} M  [{kind(fn, ob)}] {fn[:110]}")
    agg = collections.defaultdict(lambda: [0, 0, 0])
    for fn, ob, ir, fpl, divl in rows:
        a = agg[kind(fn, ob)]; a[0] += ir; a[1] += fpl; a[2] += divl
    print("by kind:")
    for k, (ir, fpl, divl) in sorted(agg.items(), key=lambda kv: -kv[1][0]):
        print(f"KIND\t{k}\t{ir/1e6:.1f}\t{100*ir/tot:.1f}\t{fpl/1e6:.1f}\t{divl/1e6:.2f}")
    if perf:
        t, total, dropped = perf_split(rows, perf)
        print(f"time under processBlock's functions: {total:.1f} % of the samples (left out {dropped:.1f} %)")
        for k, pc in t.most_common():
            print(f"TIME\t{k}\t{100*pc/total:.1f}")

if __name__ == "__main__":
    main()
