#!/bin/bash
# Screens every node of a Slurm job: one corebounce-load run per node with all
# of that node's CPUs, each writing its node's JSON document, then one table of
# them all (corebounce-load --merge) in the job's output.
#
#   sbatch --nodes=16 --time=20:00 corebounce-screen.sbatch [DURATION [FOLDER [OPTION...]]]
#
# DURATION is corebounce-load's --duration (default 10m); give the job a
# --time beyond it. OPTIONs go to every node's corebounce-load as they are
# (--load 50, --level 5, --stop-on-error, ...). FOLDER (default corebounce-JOBID in the folder sbatch was
# run from) must not exist yet and must be on a file system every node sees:
# each node writes nodes/NODE.json there, and the job's first node merges them
# into fleet.json. COREBOUNCE_LOAD names the program when it is not on PATH.
#
# Exit status, as corebounce-load's: 0 every node's results were right; 1 a
# CPU computed wrong on some node (the table names the node and the CPU);
# 2 bad command line; 3 a node's run could not be done or reported (its
# document is missing or refused), which says nothing about its CPUs.
#
#SBATCH --job-name=corebounce-screen
#SBATCH --ntasks-per-node=1
#SBATCH --exclusive
#SBATCH --output=corebounce-screen-%j.out

set -u
duration=${1:-10m}
folder=${2:-${SLURM_SUBMIT_DIR:-$PWD}/corebounce-${SLURM_JOB_ID}}
shift $(($# < 2 ? $# : 2))
load=${COREBOUNCE_LOAD:-corebounce-load}

say() { echo "corebounce-screen: $*" >&2; }

# A fresh folder, so that a node whose run fails cannot leave an earlier
# run's document behind to be merged as its own.
if ! mkdir -p "$folder" || ! mkdir "$folder/nodes"; then
  say "$folder/nodes cannot be made or already exists; give a new folder"
  exit 3
fi

# One task per node holding the whole node: --exclusive gives the job every
# CPU of its nodes, --whole gives them all to this step (however many each
# node has), and --cpu-bind=none keeps Slurm from tying the one task to one
# CPU; corebounce-load then ties one worker to each CPU itself.
# The single quotes are meant: the node name is the one each task runs on.
# shellcheck disable=SC2016
srun --nodes="$SLURM_JOB_NUM_NODES" --ntasks-per-node=1 --whole --cpu-bind=none \
  bash -c 'exec "$0" --quiet --duration "$1" --json "$2/$SLURMD_NODENAME.json" "${@:3}"' \
  "$load" "$duration" "$folder/nodes" "$@"
ran=$?

documents=()
missing=0
for node in $(scontrol show hostnames "$SLURM_JOB_NODELIST"); do
  if [ -s "$folder/nodes/$node.json" ]; then
    documents+=("$folder/nodes/$node.json")
  else
    say "$node wrote no document"
    missing=1
  fi
done

merged=3
if [ ${#documents[@]} -gt 0 ]; then
  "$load" --merge --json "$folder/fleet.json" "${documents[@]}"
  merged=$?
fi
say "documents in $folder"

if [ "$merged" -eq 1 ]; then
  exit 1
elif [ "$ran" -eq 2 ]; then
  exit 2
elif [ "$merged" -ne 0 ] || [ "$ran" -ne 0 ] || [ "$missing" -ne 0 ]; then
  exit 3
fi
exit 0
