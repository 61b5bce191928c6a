#!/usr/bin/env bash
# The example generator twice: in C++ on the installed library (examples/generator/) and in Python
# from codegen-model's document alone (examples/generator-py/). For every example service and
# generator fixture both must write the same files, byte for byte: the proof that the document
# carries the whole model a generator uses.
#
# Usage: compare-generators.sh BUILD_DIR SOURCE_DIR WORK_DIR CODEGEN_MODEL PYTHON CXX [CXX_FLAGS] [LINK_FLAGS] [BUILD_TYPE] [QT_PREFIX]
set -euo pipefail

build_dir=${1:?usage: see the head of this file}
source_dir=${2:?}
work_dir=${3:?}
codegen_model=${4:?}
python=${5:?}
cxx=${6:?}
cxx_flags=${7:-}
link_flags=${8:-}
build_type=${9:-}
qt_prefix=${10:-}

die() { echo "compare-generators.sh: $*" >&2; exit 1; }

examples=$source_dir/examples
fixture=$source_dir/tests/data/generator
mkdir -p "$work_dir"
cmake --install "$build_dir" --prefix "$work_dir/prefix" >"$work_dir/install.log" 2>&1 \
    || { cat "$work_dir/install.log" >&2; die "installing the library failed"; }
prefix_path=$work_dir/prefix
[[ -n $qt_prefix ]] && prefix_path="$prefix_path;$qt_prefix"
cmake -S "$examples/generator" -B "$work_dir/build" \
    "-DCMAKE_PREFIX_PATH=$prefix_path" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_CXX_FLAGS=$cxx_flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$link_flags" "-DCMAKE_BUILD_TYPE=$build_type" \
    >"$work_dir/configure.log" 2>&1 \
    || { cat "$work_dir/configure.log" >&2; die "configuring the generator project failed"; }
cmake --build "$work_dir/build" -j "${CODEGEN_JOBS:-4}" --target codegen-example \
    >"$work_dir/build.log" 2>&1 \
    || { grep -E 'error|warning' "$work_dir/build.log" | head -40 >&2
         die "building the C++ generator failed (log: $work_dir/build.log)"; }

failures=0
compared=0
for xml in "$examples"/xml/*.xml "$fixture"/xml/*.xml; do
    name=$(basename "$xml" .xml)
    out=$work_dir/out/$name
    rm -rf "$out"
    mkdir -p "$out/cpp" "$out/py"
    "$work_dir/build/codegen-example" -c "$examples" -c "$fixture" -o "$out/cpp" "$xml" \
        2>"$out/cpp.err" || { cat "$out/cpp.err" >&2; die "$name: the C++ generator failed"; }
    "$codegen_model" -q -c "$examples" -c "$fixture" -o "$out/model.json" "$xml" \
        || die "$name: codegen-model failed"
    "$python" "$source_dir/examples/generator-py/generate.py" --model "$out/model.json" \
        --output-dir "$out/py" || die "$name: the Python generator failed"
    written=$(cd "$out/cpp" && ls)
    [[ $written == "$(cd "$out/py" && ls)" ]] \
        || { echo "$name: the C++ generator wrote $(echo $written), the Python one $(cd "$out/py" && echo *)" >&2
             failures=$((failures + 1)); continue; }
    for file in $written; do
        compared=$((compared + 1))
        if ! cmp -s "$out/cpp/$file" "$out/py/$file"; then
            echo "$name: $file differs (C++ < > Python):" >&2
            diff "$out/cpp/$file" "$out/py/$file" | head -20 >&2 || true
            failures=$((failures + 1))
        fi
    done
done
# What the C++ generator refuses the Python one refuses too, writing nothing: a name that would
# end a string literal of the generated code, and a document of another format or with an error.
refusals=$work_dir/refusals
rm -rf "$refusals"
mkdir -p "$refusals"
"$python" - "$work_dir/out/fleet/model.json" "$refusals" <<'PY'
import json, sys
model = json.load(open(sys.argv[1]))
injected = json.loads(json.dumps(model))
injected["structures"][0]["member"][0]["cpp"]["memberName"] = 'na");}int x=("me'
json.dump(injected, open(sys.argv[2] + "/injected.json", "w"))
version = dict(model, formatVersion=2)
json.dump(version, open(sys.argv[2] + "/version.json", "w"))
error = dict(model, diagnostics=[{"level": "Error", "text": "broken", "subject": "",
                                  "location": {"file": "", "line": 0, "column": 0}}])
json.dump(error, open(sys.argv[2] + "/error.json", "w"))
PY
for case in "injected:is no C++ identifier" "version:not a model document of format version 1" \
            "error:the model holds 1 error(s): broken"; do
    name=${case%%:*}
    rc=0
    "$python" "$source_dir/examples/generator-py/generate.py" --model "$refusals/$name.json" \
        --output-dir "$refusals/$name" 2>"$refusals/$name.err" || rc=$?
    [[ $rc == 1 ]] || die "refusal $name: exit status $rc, not 1"
    grep -qF -- "${case#*:}" "$refusals/$name.err" \
        || { cat "$refusals/$name.err" >&2; die "refusal $name: no '${case#*:}' in its message"; }
    [[ ! -e $refusals/$name ]] || die "refusal $name: files were written"
done

[[ $compared -gt 0 ]] || die "no file was compared"
[[ $failures == 0 ]] || die "$failures file(s) differ: examples/generator-py/generate.py follows examples/generator/main.cpp function by function; a change of the one goes into the other"
echo "compare-generators.sh: $compared files alike"
