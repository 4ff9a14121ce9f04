#!/usr/bin/env bash
# One task of a Slurm job array over a list of paths made once: each task scans its shard of
# RUN/list into a part of its own under RUN/parts, and merge-parts.py joins the parts.
#
#   retuscan-scan --list-only -0 /archive > RUN/list
#   sbatch --array=0-99 -o 'RUN/%A_%a.log' scripts/cluster/scan-array.sbatch RUN [SCANNER OPTION...]
#   python3 scripts/cluster/merge-parts.py RUN RUN/all.jsonl
#
# Any range works (--array=1-100, 0-297:3): the shard is the task's place in the range. A task that
# is requeued, or the same array submitted again into RUN, goes on from the shard's earlier parts,
# scanning again only what they do not hold as read, unchanged. The scanner is $RETUSCAN_SCAN, or
# retuscan-scan on the PATH. The task's status is the scanner's: 1 when some file could not be read.
#
#SBATCH --job-name=retuscan-scan
#SBATCH --requeue
# A requeued task's log keeps what its stopped attempt said.
#SBATCH --open-mode=append
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: sbatch --array=RANGE scan-array.sbatch RUN [SCANNER OPTION...]" >&2
  exit 2
fi
run=$1
shift
for variable in SLURM_ARRAY_JOB_ID SLURM_ARRAY_TASK_ID SLURM_ARRAY_TASK_MIN SLURM_ARRAY_TASK_STEP \
                SLURM_ARRAY_TASK_COUNT; do
  if [ -z "${!variable:-}" ]; then
    echo "scan-array: no $variable: not a task of a job array: submit it with sbatch --array=RANGE" >&2
    exit 2
  fi
done
if [ ! -f "$run/list" ]; then
  echo "scan-array: $run/list is missing: make it with retuscan-scan --list-only -0" >&2
  exit 2
fi

count=$SLURM_ARRAY_TASK_COUNT
# shellcheck disable=SC2153  # Slurm sets them, as checked above.
shard=$(( (SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN) / SLURM_ARRAY_TASK_STEP ))
# A list of task ids (--array=1,5,7) has no place of a task in a range; its shards would overlap.
if [ $(( SLURM_ARRAY_TASK_MIN + shard * SLURM_ARRAY_TASK_STEP )) -ne "$SLURM_ARRAY_TASK_ID" ] ||
   [ "$shard" -ge "$count" ]; then
  echo "scan-array: task $SLURM_ARRAY_TASK_ID is not in a range MIN-MAX[:STEP] of $count tasks" >&2
  exit 2
fi

parts=$run/parts
mkdir -p "$parts"
# Parts of another count of shards hold other splits of the list: merged with these, they would
# give files twice or not at all.
for other in "$parts"/shard-*.jsonl; do
  [ -e "$other" ] || continue
  case ${other##*/} in
    shard-*-of-"$count".*) ;;
    *) echo "scan-array: $parts holds $other, of another count of shards than $count" >&2; exit 2 ;;
  esac
done

skip_done=()
for earlier in "$parts/shard-$shard-of-$count".*.jsonl; do
  [ -e "$earlier" ] && skip_done+=(--skip-done "$earlier")
done

# A requeued task runs again with the same ids, and a job submitted again starts its restarts at 0:
# the job's id and the restart count together name an attempt that no other attempt overwrites.
part=$parts/shard-$shard-of-$count.job-$SLURM_ARRAY_JOB_ID.attempt-${SLURM_RESTART_COUNT:-0}.jsonl
set -o noclobber
# exec: no shell stays between Slurm and the scanner, whose SIGTERM ends the attempt with whole rows.
# --no-recursion: the list is the walk's own (--list-only), and every task reads past the other
# tasks' lines without a look at each.
exec "${RETUSCAN_SCAN:-retuscan-scan}" "$@" "${skip_done[@]}" --format jsonl --no-recursion --shard "$shard/$count" \
  -0 --files-from "$run/list" > "$part"
