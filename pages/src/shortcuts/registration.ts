// Binding the stored shortcuts with the global-shortcut service, and what a
// press of each kind does.
import { callService, invoke } from '@/api/core'
import { getAllWindows } from '@/api/window'
import { isRegistered, register, unregister, type ShortcutEvent } from '@/api/globalShortcut'
import { Shortcut } from '@/models/Shortcut'
import { MAIN_WINDOW, PALETTE_WINDOW } from '@/shell/windowEvents'
import { $palette } from '@/stores/palette'

// The user's own targets: any link, and a local file as an application.
export function handleOpenApp(target: string) {
  void callService('shell', 'open', { path: target, source: 'user' }).catch(() => {})
}

export function handleOpenLink(target: string) {
  void callService('shell', 'open', { path: target, source: 'user' }).catch(() => {})
}

// An answer of 0 or none, and a rejection, count as -1.
async function pidOf(command: string): Promise<number> {
  try {
    const pid = Number(await invoke(command))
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
  void invoke('toggle_window_tile', { target, target_pid: pid }).catch(() => {})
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

async function bind(shortcut: Shortcut) {
  try {
    if (await isRegistered(shortcut.keys)) void unregister(shortcut.keys).catch(console.error)
    await register(shortcut.keys, pressHandler(shortcut.kind, shortcut.target))
  } catch (error) {
    // A binding the service refuses leaves only this shortcut unbound.
    console.error(error)
  }
}

export async function registerShortcuts(shortcuts: Shortcut[] = []) {
  const list = shortcuts.length > 0 ? shortcuts : await Shortcut.all()
  list.forEach((shortcut) => void bind(shortcut))
}

export async function unregisterShortcuts() {
  const stored = await Shortcut.all()
  for (const shortcut of stored) void unregister(shortcut.keys).catch(console.error)
}
