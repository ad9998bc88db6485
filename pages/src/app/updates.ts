// The update check: every 30 minutes in every page, and from the sidebar.
// Pages of different windows run in separate script contexts, so one check
// at a time for the whole process is kept with a lock that every page of
// the app's origin shares; the host's updater never installs twice either.
import { relaunch } from '@/api/process'
import { checkUpdate, downloadAndInstallUpdate, type UpdateCheck } from '@/api/updater'

export const UPDATE_INTERVAL_MS = 1_800_000
const LOCK = 'vormix-update-check'

type LockManager = {
  request<T>(name: string, options: { ifAvailable?: boolean }, run: (lock: unknown) => Promise<T>): Promise<T>
}

let runningHere: Promise<unknown> | null = null

// Runs `check` unless another check is running anywhere in the process;
// with `wait`, runs it after that one instead.
async function oneAtATime(check: () => Promise<void>, wait: boolean): Promise<void> {
  const locks = (globalThis.navigator as { locks?: LockManager } | undefined)?.locks
  if (locks) {
    await locks.request(LOCK, { ifAvailable: !wait }, async (lock) => {
      if (lock) await check()
    })
    return
  }
  if (runningHere) {
    if (!wait) return
    await runningHere.catch(() => {})
  }
  const run = check()
  runningHere = run
  try {
    await run
  } finally {
    if (runningHere === run) runningHere = null
  }
}

async function checkSteps(onAnswer?: (answer: UpdateCheck | null) => void) {
  try {
    const answer = await checkUpdate()
    onAnswer?.(answer?.available ? answer : null)
    if (!answer?.available) return
    console.log(`Update available! ${answer.currentVersion ?? ''} -> ${answer.version ?? ''}`)
    await downloadAndInstallUpdate()
    await relaunch()
  } catch (error) {
    console.error(error)
  }
}

// The periodic check: skipped when a check is already running.
export function checkForUpdate(): Promise<void> {
  return oneAtATime(() => checkSteps(), false)
}

// The sidebar's check: logs the updater's answer (the update, or nothing)
// before going on; waits for a check that is already running.
export function checkForUpdateLogged(): Promise<void> {
  return oneAtATime(() => checkSteps((answer) => console.log(answer)), true)
}

export function startUpdateTimer(): ReturnType<typeof setInterval> {
  return setInterval(() => void checkForUpdate(), UPDATE_INTERVAL_MS)
}
