// Sends the main window to one of its routes: through "vormix://window-redirect"
// when it exists, else by creating it there. A refused creation (another
// page made "main" meanwhile) shows the window that exists.
import { createWindow, getWindowByLabel } from '@/api/window'
import { MAIN_WINDOW, WINDOW_REDIRECT } from './windowEvents'

async function showExistingMain(): Promise<void> {
  const main = await getWindowByLabel(MAIN_WINDOW)
  if (main) await main.show()
}

export async function showMainAt(url: string): Promise<void> {
  const main = await getWindowByLabel(MAIN_WINDOW)
  if (main) {
    await main.emit(WINDOW_REDIRECT, { url })
    return
  }
  const created = createWindow(MAIN_WINDOW, { url, title: 'Vormix' })
  try {
    await created.created
  } catch {
    await showExistingMain()
  }
}
