#!/usr/bin/env python3
"""Where the site's wasm bytes go: code bytes by library and by source folder.

  wasm_sizes.py PROFILE_WASM SHIPPED_WASM PROFILE_BUILD PREFIX EM_CACHE

PROFILE_WASM is the game linked with --profiling-funcs (function names kept), read by
wasm-objdump (bytes per function body) and cross-checked with wasm-opt --func-metrics.
Each function is put in a group by the archive or object that defines its name
(llvm-nm over the libraries and the game's own archives), else by its name.
"""
import collections
import glob
import os
import re
import subprocess
import sys

profile_wasm, shipped_wasm, build, prefix, em_cache = sys.argv[1:6]
LIBC = "libc (musl), emmalloc, compiler-rt, Emscripten's GL"


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def sections(wasm):
    out = {}
    for m in re.finditer(r'^\s*(\w+) start=\S+ end=\S+ \(size=(0x[0-9a-f]+)\)', run('wasm-objdump', '-h', wasm), re.M):
        out[m.group(1)] = int(m.group(2), 16)
    return out


def bare(name):
    # LTO and the linker add suffixes to local names; the demangled form is what counts.
    # binaryen's merged copies carry the name of the first.
    name = re.sub(r'^byn\$mgfn-shared\$', '', name)
    return re.sub(r'(\.llvm\.\d+|\.\d+| \(\.\d+\))+$', '', name)


# Function bodies by name, from the code section's details.
funcs = []
for m in re.finditer(r'^ - func\[\d+\] size=(\d+) <(.*)>$', run('wasm-objdump', '-x', '-j', 'Code', profile_wasm), re.M):
    funcs.append((m.group(2), int(m.group(1))))

# The same from binaryen, as a check of the sum.
metrics = sum(int(n) for n in re.findall(r'\[binary-bytes\]\s*:\s*(\d+)',
                                         run('wasm-opt', '--all-features', '--func-metrics', profile_wasm)))

# Who defines which name.
owner = {}


def claim(group, archive):
    try:
        out = run('llvm-nm-14', '-C', '--defined-only', '-P', archive)
    except subprocess.CalledProcessError:
        return
    for line in out.splitlines():
        # "name type value size"; demangled names contain spaces, the type is one letter.
        m = re.match(r'^(.*) ([A-Za-z]) ', line)
        if m and m.group(2) in 'TtWw':
            owner.setdefault(bare(m.group(1)), group)


libdir = os.path.join(em_cache, 'sysroot/lib/wasm32-emscripten')
for group, lib in [('SDL2_ttf', 'libSDL2_ttf.a'), ('SDL2_image (stb_image)', 'libSDL2_image.a'),
                   ('SDL2_mixer', 'libSDL2_mixer.a'), ('SDL2', 'libSDL2.a'),
                   ('FreeType', 'libfreetype.a'), ('SQLite', 'libsqlite3.a')]:
    claim(group, os.path.join(prefix, 'lib', lib))
for a in sorted(glob.glob(os.path.join(build, 'src/**/*.a'), recursive=True)):
    folder = os.path.relpath(os.path.dirname(a), build)
    claim('ours: ' + folder, a)
# Object libraries and the executable's own objects.
for o in sorted(glob.glob(os.path.join(build, 'src/**/CMakeFiles/*.dir/**/*.o'), recursive=True)):
    folder = os.path.relpath(o, build).split('/CMakeFiles/')[0]
    claim('ours: ' + folder, o)
for group, libs in [('libc++abi', ['libc++abi.a']), ('libc++', ['libc++.a']),
                    (LIBC,
                     ['libc.a', 'libemmalloc.a', 'libcompiler_rt.a', 'libstubs.a', 'libsockets.a',
                      'libhtml5.a', 'libGL.a'])]:
    for lib in libs:
        claim(group, os.path.join(libdir, lib))

IOSTREAM = re.compile(r'basic_(i|o|io|f|string|if|of)?stream|basic_(string)?buf|basic_streambuf|basic_ios|ios_base'
                      r'|locale|ctype|num_put|num_get|numpunct|codecvt|money|time_get|time_put|collate'
                      r'|messages<|__stdinbuf|__stdoutbuf|char_traits<wchar_t>|wstring|basic_filebuf')


def group_of(name):
    base = bare(name)
    if 'nlohmann::' in base:
        return 'nlohmann-json'
    if base == '__wasm_call_ctors':
        return 'static constructors (`__wasm_call_ctors`, all inlined into one)'
    g = owner.get(base)
    # The standard library's templates count as libc++ wherever they were instantiated.
    if g in ('libc++', 'libc++abi') or re.match(r'(\w+ )*std::', base):
        if IOSTREAM.search(base):
            return 'libc++ iostreams and locale'
        if g == 'libc++abi':
            return g
        if g == 'libc++':
            return "libc++ (the library's own code)"
        # A std::function's wrapper holds the body of the lambda it wraps.
        if base.startswith('std::__2::__function::'):
            return 'std::function wrappers (our lambdas inlined)'
        return 'libc++ templates instantiated in our code (containers, sorts, strings, filesystem)'
    if g:
        return g
    if re.match(r'(FT_|ft_|FTC_|cff_|ps_|t1_|cf2_|sfnt_|tt_|psh_|af_)', base):
        return 'FreeType'
    if re.match(r'(sqlite3|btree|pager|vdbe|Sqlite)', base, re.I):
        return 'SQLite'
    if base.startswith('TTF_'):
        return 'SDL2_ttf'
    if re.match(r'(IMG_|stbi)', base):
        return 'SDL2_image (stb_image)'
    if base.startswith('Mix_'):
        return 'SDL2_mixer'
    if re.match(r'(SDL_|Emscripten_|GLES2_|FlushRenderCommands)', base):
        return 'SDL2'
    if base.startswith(('__cxa', '__cxxabiv1', 'unsigned long __cxxabiv1',
                        '(anonymous namespace)::itanium_demangle', 'demangling_')):
        return 'libc++abi'
    if base.startswith(('uc::', '.L_ZN2uc', '.L_ZNK2uc')):
        return 'ours: folder not found'
    if re.match(r'^(emscripten_|__|_|dyn|legalstub|stack|em_|egl|gl[A-Z])', base) or re.match(r'^[a-z0-9_]+$', base):
        return LIBC
    return 'not placed'


groups = collections.defaultdict(lambda: [0, 0])
for name, size in funcs:
    g = groups[group_of(name)]
    g[0] += size
    g[1] += 1

prof = sections(profile_wasm)
shipped = sections(shipped_wasm)
code = shipped['Code']
total = os.path.getsize(shipped_wasm)
br = shipped_wasm + '.br'
brotli = os.path.getsize(br) if os.path.exists(br) else len(
    subprocess.run(['brotli', '-c', '-q', '11', shipped_wasm], check=True, capture_output=True).stdout)
body = sum(s for _, s in funcs)

print(f'shipped wasm {total} bytes raw, {brotli} Brotli; code section {code}, data section {shipped["Data"]}')
print(f'profiling build: code section {prof["Code"]}, {len(funcs)} functions, bodies {body} bytes '
      f'(wasm-opt --func-metrics: {metrics})')
print()
print('| Group | Functions | Bytes | Share of code |')
print('|---|---:|---:|---:|')
for name, (size, n) in sorted(groups.items(), key=lambda kv: -kv[1][0]):
    print(f'| {name} | {n} | {size:,} | {100 * size / prof["Code"]:.1f} % |')
print(f'| **code section** (bodies {body:,} and their size fields) | {len(funcs)} | {prof["Code"]:,} | 100 % |')
print(f'| data section | | {shipped["Data"]:,} | |')
rest = total - code - shipped['Data']
print(f'| other sections (types, imports, table, exports, ...) | | {rest:,} | |')
print(f'| **whole wasm as shipped** | | {total:,} (Brotli {brotli:,}) | |')
print()
print('Largest 15 functions:')
print()
print('| Bytes | Group | Function |')
print('|---:|---|---|')
for name, size in sorted(funcs, key=lambda f: -f[1])[:15]:
    shown = name if len(name) <= 110 else name[:107] + '...'
    print(f'| {size:,} | {group_of(name)} | `{shown}` |')
if os.environ.get('UC_WASM_SIZES_ALL'):
    print()
    for name, size in sorted(funcs, key=lambda f: -f[1]):
        print(f'{size}\t{group_of(name)}\t{name}')
