// Binding the stored shortcuts with the global-shortcut service, and what a
// press of each kind does.
import { invokeHost } from '@/api/core'
import { getAllWindows } from '@/api/window'
import { open } from '@/api/shell'
import { isRegistered, register, unregister, type ShortcutEvent } from '@/api/globalShortcut'
import { Shortcut } from '@/models/Shortcut'
import { MAIN_WINDOW, PALETTE_WINDOW } from '@/windows/windowEvents'
import { $palette } from '@/stores/palette'

// The user's own targets: any link, and a local file as an application.
export function handleOpenApp(target: string) {
  void open(target, 'user').catch(() => {})
}

export const handleOpenLink = handleOpenApp

// An answer of 0 or none, and a rejection, count as -1.
async function pidOf(command: string): Promise<number> {
  try {
    const pid = Number(await invokeHost(command))
    return Number.isInteger(pid) && pid !== 0 ? pid : -1
  } catch {
    return -1
  }
}

export async function getPids() {
  const vormixPid = await pidOf('get_vormix_pid')
  const focusedWindowPid = await pidOf('get_focused_window_pid')
  return { vormixPid, focusedWindowPid }
}

export async function fetchLastFocusedPID(): Promise<number> {
  const { vormixPid, focusedWindowPid } = await getPids()
  if (focusedWindowPid !== vormixPid && focusedWindowPid !== -1) $palette.setKey('lastFocusedPID', focusedWindowPid)
  return focusedWindowPid
}

export async function handleOpenPalette() {
  const windows = await getAllWindows()
  const palette = windows.find((w) => w.label === PALETTE_WINDOW)
  const main = windows.find((w) => w.label === MAIN_WINDOW)
  if (palette && (await palette.isVisible()) && (await palette.isFocused())) {
    await palette.hide()
  } else {
    await fetchLastFocusedPID()
    if (palette) {
      await palette.show()
      await palette.setFocus()
    }
  }
  if (main) await main.hide()
}

export async function handleToggleWindowTile(target: string) {
  const { vormixPid, focusedWindowPid } = await getPids()
  let pid = $palette.get().lastFocusedPID
  if (focusedWindowPid !== vormixPid && focusedWindowPid !== -1) {
    $palette.setKey('lastFocusedPID', focusedWindowPid)
    pid = focusedWindowPid
  }
  void invokeHost('toggle_window_tile', { target, target_pid: pid }).catch(() => {})
}

function pressHandler(kind: string | undefined, target: string | undefined) {
  return (event: ShortcutEvent) => {
    if (event.state !== 'Pressed') return
    const run = async () => {
      switch (kind) {
        case 'open_app':
          return handleOpenApp(String(target ?? ''))
        case 'open_link':
          return handleOpenLink(String(target ?? ''))
        case 'open_cli':
        case 'open_palette':
          return handleOpenPalette()
        case 'toggle_window_tile':
          return handleToggleWindowTile(String(target ?? ''))
      }
    }
    run().catch(console.error)
  }
}

// What this page has bound: each accelerator with the public id of the
// shortcut it was last bound for. Unbinding goes by this record as well as by
// the stored list, so that a shortcut whose keys changed, or one the tables no
// longer hold, is not left grabbed.
const bound = new Map<string, string>()

const reported = (request: Promise<void>) => request.catch(console.error)

// The accelerators a shortcut was bound to before its keys changed.
function formerAccelerators(shortcut: Shortcut): string[] {
  return [...bound].filter(([keys, publicId]) => publicId === shortcut.public_id && keys !== shortcut.keys).map(([keys]) => keys)
}

function release(accelerator: string): Promise<void> {
  bound.delete(accelerator)
  return reported(unregister(accelerator))
}

// Answers once the service has answered the binding, bound or refused.
async function bind(shortcut: Shortcut) {
  const releases = formerAccelerators(shortcut).map(release)
  bound.set(shortcut.keys, shortcut.public_id)
  try {
    if (await isRegistered(shortcut.keys)) void reported(unregister(shortcut.keys))
    await register(shortcut.keys, pressHandler(shortcut.kind, shortcut.target))
  } catch (error) {
    // A binding the service refuses leaves only this shortcut unbound.
    if (bound.get(shortcut.keys) === shortcut.public_id) bound.delete(shortcut.keys)
    console.error(error)
  }
  await Promise.all(releases)
}

// Completes once the service has answered every binding, so that a press
// right after it meets the new bindings.
export async function registerShortcuts(shortcuts: Shortcut[] = []) {
  const list = shortcuts.length > 0 ? shortcuts : await Shortcut.all()
  await Promise.all(list.map(bind))
}

// Unbinds every stored accelerator and every one this page has bound;
// completes once the service has answered each unbinding.
export async function unregisterShortcuts() {
  let stored: string[] = []
  try {
    stored = (await Shortcut.all()).map((shortcut) => shortcut.keys)
  } catch (error) {
    // The record still frees what this page bound.
    console.error(error)
  }
  const accelerators = new Set([...stored, ...bound.keys()])
  await Promise.all([...accelerators].map(release))
}
