#!/usr/bin/env python3
"""Prints the include graph between the folders under src/.

For each pair of folders it prints how many includes run from one to the other and which files
make them (with --files), then the folders that include each other through some path (cycles),
the files that include each other across folders (file cycles), the layers (each folder placed
one floor above the highest folder it includes) and the order of the folders, bottom first, that
leaves the fewest includes running upward, with those upward arrows.

With --check it prints nothing more and fails (exit 1) when an include runs upward against FLOORS
other than the ones the design makes (DESIGNED_UPWARD), or when a file includes by angle brackets
a JUCE module or library its floor does not name in LIBRARIES, or a header of no library known
here, naming each.

    tools/include_layers.py [--files] [--check] [SRC_DIR]
"""

import argparse
import itertools
import os
import re
import sys
from collections import defaultdict

# The floors of ARCHITECTURE.md, bottom first; folders on one floor include each other freely.
FLOORS = [{"dsp", "io", "platform"}, {"processor"}, {"services"}, {"controls"}, {"panels"}, {"editor"}]

# The includes that run upward by design: the processor owns the service objects, holds the
# editor's image cache and creates the editor.
DESIGNED_UPWARD = {
    ("processor/CorvaneAudioProcessor.cpp", "editor/CorvaneAudioProcessorEditor.h"),
    ("processor/CorvaneAudioProcessor.h", "editor/SharedGuiImages.h"),
    ("processor/CorvaneAudioProcessor.h", "services/AnalyticsLumora.h"),
    ("processor/CorvaneAudioProcessor.h", "services/AssistantLumora.h"),
    ("processor/CorvaneAudioProcessor.h", "services/CheckUpdate.h"),
}

# The JUCE modules and libraries each folder may include, as ARCHITECTURE.md's table names them.
# Every folder may include juce_core, which every module builds on, and the C and C++ standard
# library and the system's headers (SYSTEM_HEADERS).
LIBRARIES = {
    "dsp": {"juce_audio_basics", "juce_dsp"},
    "io": {"expat", "nlohmann-json"},
    "platform": {"juce_events", "juce_gui_basics", "X11"},
    "processor": {"juce_data_structures", "juce_audio_processors", "juce_dsp", "juce_cryptography",
                  "juce_gui_basics", "libsodium"},
    "services": {"juce_events", "juce_data_structures", "juce_audio_basics", "juce_audio_processors",
                 "juce_dsp", "libsodium"},
    "controls": {"juce_graphics", "juce_gui_basics", "juce_audio_processors"},
    "panels": {"juce_events", "juce_data_structures", "juce_graphics", "juce_gui_basics"},
    "editor": {"juce_graphics", "juce_audio_processors", "juce_opengl", "zstd", "libpng"},
}
EVERY_FOLDER = {"juce_core"}

# The library of a header outside JUCE's modules, by the header or the folder it installs.
LIBRARY_HEADERS = {
    "expat.h": "expat", "nlohmann/": "nlohmann-json", "sodium.h": "libsodium", "sodium/": "libsodium",
    "zstd.h": "zstd", "png.h": "libpng", "X11/": "X11", "ebur128.h": "libebur128",
}

# The C++ standard library, the C library and POSIX, and the C library's and the kernel's own
# folders: headers of the system, never a layer of ours.
SYSTEM_HEADERS = set("""
    algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
    condition_variable coroutine deque exception execution filesystem format forward_list fstream
    functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
    list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
    ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
    stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
    version cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
    cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    aio.h arpa/inet.h assert.h complex.h cpio.h ctype.h dirent.h dlfcn.h errno.h fcntl.h fenv.h
    float.h fmtmsg.h fnmatch.h ftw.h glob.h grp.h iconv.h inttypes.h iso646.h langinfo.h libgen.h
    limits.h locale.h math.h monetary.h mqueue.h ndbm.h net/if.h netdb.h netinet/in.h
    netinet/tcp.h nl_types.h poll.h pthread.h pwd.h regex.h sched.h search.h semaphore.h setjmp.h
    signal.h spawn.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h strings.h
    syslog.h tar.h termios.h tgmath.h time.h uchar.h ulimit.h unistd.h utime.h utmpx.h wchar.h
    wctype.h wordexp.h
""".split())
SYSTEM_FOLDERS = ("sys/", "linux/")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".cc", ".mm")


def top_folder(path, src):
    """The first folder under src/ that holds path ('.' for files directly in src/)."""
    parts = os.path.relpath(path, src).split(os.sep)
    return parts[0] if len(parts) > 1 else "."


def resolve(include, including_file, src):
    """The file an include names: next to the including file first, then from src/."""
    for base in (os.path.dirname(including_file), src):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return candidate
    return None


def library_of(header):
    """The JUCE module or library a header of an angle-bracket include belongs to; None for a
    header of the system, "?" for one of no library known here."""
    if header.startswith("juce_"):
        return header.split("/")[0]
    if header in SYSTEM_HEADERS or header.startswith(SYSTEM_FOLDERS):
        return None
    for start, library in LIBRARY_HEADERS.items():
        if header == start or (start.endswith("/") and header.startswith(start)):
            return library
    return "?"


def sources(src):
    """(path, text) of every source file under src/."""
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield path, f.read()


def library_includes(src):
    """{folder: [(including file, header, library), ...]} of the angle-bracket includes of libraries."""
    found = defaultdict(list)
    for path, text in sources(src):
        for header in ANGLE_INCLUDE.findall(text):
            library = library_of(header)
            if library is not None:
                found[top_folder(path, src)].append((os.path.relpath(path, src), header, library))
    return found


def include_edges(src):
    """{(from_folder, to_folder): [(including file, included file), ...]}, own folder included."""
    edges = defaultdict(list)
    for path, text in sources(src):
        for include in INCLUDE.findall(text):
            target = resolve(include, path, src)
            if target is None:
                continue
            a, b = top_folder(path, src), top_folder(target, src)
            edges[(a, b)].append((os.path.relpath(path, src), os.path.relpath(target, src)))
    return edges


def strongly_connected(nodes, graph):
    """Tarjan's components, each a sorted list, only those with more than one folder."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return result


def layers(nodes, graph, components):
    """Floor of each node: 0 for folders that include no other, else one above what they include.
    Folders in one cycle share a floor."""
    group = {v: v for v in nodes}
    for component in components:
        for v in component:
            group[v] = "+".join(component)
    group_graph = defaultdict(set)
    for v in nodes:
        for w in graph[v]:
            if group[v] != group[w]:
                group_graph[group[v]].add(group[w])
    floor = {}

    def floor_of(g):
        if g not in floor:
            floor[g] = 1 + max((floor_of(h) for h in group_graph[g]), default=-1)
        return floor[g]

    for g in set(group.values()):
        floor_of(g)
    return floor


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("src", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "src"))
    parser.add_argument("--files", action="store_true", help="list the files behind each arrow")
    parser.add_argument("--check", action="store_true", help="fail on an upward include the design does not make")
    args = parser.parse_args()
    src = os.path.normpath(args.src)
    if not os.path.isdir(src):
        sys.exit(f"no folder {src}")

    all_edges = include_edges(src)
    edges = {pair: files for pair, files in all_edges.items() if pair[0] != pair[1]}
    libraries = library_includes(src)
    if args.check:
        sys.exit(check_floors(edges) | check_libraries(libraries))
    nodes = {entry.name for entry in os.scandir(src) if entry.is_dir()}
    graph = defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
        nodes.update((a, b))

    print("includes between folders (from -> to: count)")
    for (a, b), pairs in sorted(edges.items()):
        back = " (both ways)" if (b, a) in edges else ""
        print(f"  {a:10} -> {b:10} {len(pairs):3}{back}")
        if args.files:
            for including, included in sorted(pairs):
                print(f"      {including} -> {included}")

    components = strongly_connected(nodes, graph)
    print("cycles")
    for component in components:
        print("  " + " <-> ".join(component))
    if not components:
        print("  none")

    # A header and its source file count as one unit, so a folder's own .h/.cpp pair is no cycle.
    unit = lambda path: os.path.splitext(path)[0]
    unit_graph = defaultdict(set)
    for files in all_edges.values():
        for including, included in files:
            if unit(including) != unit(included):
                unit_graph[unit(including)].add(unit(included))
    units = set(unit_graph) | {u for targets in unit_graph.values() for u in targets}
    print("file cycles across folders (a header and its source count as one)")
    crossing = [c for c in strongly_connected(units, unit_graph) if len({c_.split(os.sep)[0] for c_ in c}) > 1]
    for component in crossing:
        spanned = sorted({u.split(os.sep)[0] for u in component})
        print(f"  {len(component)} headers with their sources across {', '.join(spanned)}")
        if args.files:
            for u in component:
                print(f"      {u}")
    if not crossing:
        print("  none")

    print("JUCE modules and libraries each folder includes")
    for folder, includes in sorted(libraries.items()):
        print(f"  {folder:10} " + ", ".join(sorted({library for _, _, library in includes})))
        if args.files:
            for including, header, _ in sorted(includes):
                print(f"      {including} -> <{header}>")

    floor = layers(nodes, graph, components)
    print("layers (bottom first; a folder includes only folders on lower floors or its own cycle)")
    for level in range(max(floor.values(), default=-1) + 1):
        names = sorted(g for g, f in floor.items() if f == level)
        print(f"  {level}: " + ", ".join(names))

    # Only the folders that take part in a cycle need ordering; at most a handful, so try them all.
    counts = {pair: len(files) for pair, files in edges.items()}
    order = min(itertools.permutations(sorted(nodes)),
                key=lambda names: (upward_count(names, counts), names))
    print("order with the fewest includes running upward (bottom first): " + " < ".join(order))
    upward = [(a, b) for (a, b) in sorted(counts) if order.index(a) < order.index(b)]
    for a, b in upward:
        print(f"  upward {a:10} -> {b:10} {counts[(a, b)]:3}")
    print(f"  {sum(counts[e] for e in upward)} upward includes in all")


def check_floors(edges):
    """0 when every include between folders runs down FLOORS or is one DESIGNED_UPWARD, else 1."""
    floor_of = {name: level for level, names in enumerate(FLOORS) for name in names}
    unknown = sorted({name for pair in edges for name in pair if name not in floor_of})
    upward = sorted(files for (a, b), pairs in edges.items()
                    if a in floor_of and b in floor_of and floor_of[a] < floor_of[b]
                    for files in pairs if files not in DESIGNED_UPWARD)
    for name in unknown:
        print(f"folder {name} has no floor in FLOORS")
    for including, included in upward:
        print(f"upward include: {including} -> {included}")
    return 1 if unknown or upward else 0


def check_libraries(libraries):
    """0 when every folder includes only the JUCE modules and libraries LIBRARIES lets it, else 1."""
    refused = []
    for folder, includes in sorted(libraries.items()):
        allowed = EVERY_FOLDER | LIBRARIES.get(folder, set())
        refused += [(including, header, library) for including, header, library in includes if library not in allowed]
    for including, header, library in sorted(refused):
        folder = including.split(os.sep)[0]
        if library == "?":
            print(f"include of no known library: {including} -> <{header}>")
        else:
            print(f"library include: {including} -> <{header}> ({library}; {folder} may include "
                  + ", ".join(sorted(EVERY_FOLDER | LIBRARIES.get(folder, set()))) + ")")
    return 1 if refused else 0


def upward_count(order, counts):
    """Include lines from a folder to one placed above it."""
    place = {name: i for i, name in enumerate(order)}
    return sum(n for (a, b), n in counts.items() if place[a] < place[b])


if __name__ == "__main__":
    main()
