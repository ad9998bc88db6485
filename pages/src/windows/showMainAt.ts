// Sends the main window to one of its routes: through "vormix://window-redirect"
// when it exists, else by creating it there (with `options`, such as a size).
// A refused creation (another page made "main" meanwhile) shows the window
// that exists. Answers the main window that was sent the redirect, if any.
import { createWindow, getWindowByLabel, type WindowHandle, type WindowOptions } from '@/api/window'
import { MAIN_WINDOW, WINDOW_REDIRECT } from './windowEvents'

async function showExistingMain(): Promise<void> {
  const main = await getWindowByLabel(MAIN_WINDOW)
  if (main) await main.show()
}

export async function showMainAt(url: string, options: WindowOptions = {}): Promise<WindowHandle | null> {
  const main = await getWindowByLabel(MAIN_WINDOW)
  if (main) {
    await main.emit(WINDOW_REDIRECT, { url })
    return main
  }
  const created = createWindow(MAIN_WINDOW, { url, title: 'Vormix', ...options })
  try {
    await created.created
  } catch {
    await showExistingMain()
  }
  return null
}
