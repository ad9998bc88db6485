// The palette store's window links: the palette window looked up at start,
// its size following `windowHeight`, and the last focused process id that
// other windows pass on to it.
import type { Event } from '@/api/events'
import { getCurrentWindow, getWindowByLabel, type WindowHandle } from '@/api/window'
import { PALETTE_WINDOW, SYNC_LAST_FOCUSED_PID } from '@/windows/windowEvents'
import { $palette, PALETTE_WIDTH } from '@/stores/palette'
import { onKeyChange } from '@/stores/keyChange'

// The window labelled "palette"; absent when no such window existed at start.
export let PaletteWindow: WindowHandle | null = null

const isProcessId = (value: unknown): value is number =>
  Number.isInteger(value) && (value as number) >= -2147483648 && (value as number) <= 2147483647

// What a start-up installed; a page starts once, a test may start it again.
let installed: (() => void)[] = []

export async function initPaletteStore(): Promise<void> {
  installed.forEach((remove) => remove())
  installed = []
  const current = getCurrentWindow()
  PaletteWindow = await getWindowByLabel(PALETTE_WINDOW)
  if (!PaletteWindow) return
  const palette = PaletteWindow

  installed.push(onKeyChange($palette, 'windowHeight', (height) => {
    void palette.setSize({ width: PALETTE_WIDTH, height }).catch(console.error)
  }))

  let lastFocusedPID = $palette.get().lastFocusedPID
  installed.push($palette.listen((value) => {
    if (value.lastFocusedPID === lastFocusedPID) return
    lastFocusedPID = value.lastFocusedPID
    if (current.label !== PALETTE_WINDOW) palette.emit(SYNC_LAST_FOCUSED_PID, lastFocusedPID).catch(console.error)
  }))

  installed.push(
    await palette.listen<number>(SYNC_LAST_FOCUSED_PID, (event: Event<number>) => {
      if (current.label === PALETTE_WINDOW && isProcessId(event.payload)) {
        $palette.setKey('lastFocusedPID', event.payload)
      }
    }),
  )
}
