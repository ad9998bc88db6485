// On the first launch the program starts at login from then on. The time of
// that first launch stays in local storage; once it is there, start at login
// is the user's to change and is never touched again.
import { enable as enableAutostart } from '@/api/autostart'

export const FIRST_LAUNCH_KEY = 'firstLaunchAt'

export async function applyFirstLaunchRule(storage: Storage = localStorage): Promise<void> {
  const stored = storage.getItem(FIRST_LAUNCH_KEY)
  if (stored !== null && stored !== '') return
  try {
    await enableAutostart()
  } catch (error) {
    // Not written: the next start of the index page tries again.
    console.error(error)
    return
  }
  storage.setItem(FIRST_LAUNCH_KEY, new Date().toISOString())
}
