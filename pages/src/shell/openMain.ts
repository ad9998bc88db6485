// The palette's way to the main window: when it exists, the main window is
// sent to `url` ("vormix://window-redirect", which it answers by showing
// itself there); otherwise it is created at `url`. When the creation is
// refused (a window "main" appeared meanwhile), the one that exists is shown.
import { emit, WINDOW_CREATED_ERROR } from '@/api/events'
import { createWindow, getWindowByLabel, type WindowHandle, type WindowOptions } from '@/api/window'
import { MAIN_WINDOW, WINDOW_REDIRECT } from './windowEvents'

export type MainOutcome = { outcome: 'redirected'; main: WindowHandle } | { outcome: 'created' | 'shown' | 'none' }

export async function showMainAt(url: string, options: WindowOptions = {}): Promise<MainOutcome> {
  const main = await getWindowByLabel(MAIN_WINDOW)
  if (main) {
    await emit(WINDOW_REDIRECT, { url })
    return { outcome: 'redirected', main }
  }
  const created = createWindow(MAIN_WINDOW, { url, title: 'Vormix', ...options })
  try {
    await created.created
    return { outcome: 'created' }
  } catch (refusal) {
    console.error(WINDOW_CREATED_ERROR, refusal)
    const existing = await getWindowByLabel(MAIN_WINDOW)
    if (!existing) return { outcome: 'none' }
    await existing.show()
    return { outcome: 'shown' }
  }
}
