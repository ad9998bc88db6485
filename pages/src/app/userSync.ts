// The copy of the user that "main" hands to the palette window. The page in
// "main" sends its whole `$user` after every change; the palette page takes
// it over and shows its sign-in-dependent route.
import type { Event } from '@/api/events'
import { getCurrentWindow, getWindowByLabel, type WindowHandle } from '@/api/window'
import { paletteRouter } from '@/router/palette'
import { MAIN_WINDOW, PALETTE_WINDOW, SYNC_USER_STATE } from '@/windows/windowEvents'
import { $user, isSignedIn, type UserState } from '@/state/user'

// The palette window as this page found it at start; none when it had none.
export let userPaletteWindow: WindowHandle | null = null

function onUserChange(user: UserState) {
  const label = getCurrentWindow().label
  if (label === MAIN_WINDOW && userPaletteWindow) {
    userPaletteWindow.emit(SYNC_USER_STATE, user).catch(console.error)
  }
  if (label === PALETTE_WINDOW && paletteRouter) {
    paletteRouter.push(isSignedIn(user) ? '/' : '/onboarding').catch(console.error)
  }
}

function onUserState(event: Event<UserState>) {
  if (getCurrentWindow().label !== PALETTE_WINDOW) return
  const user = event.payload
  if (user && typeof user === 'object' && !Array.isArray(user)) $user.set({ ...user })
}

// What a start-up installed; a page starts once, a test may start it again.
let installed: (() => void)[] = []

export async function initUserStore(): Promise<void> {
  installed.forEach((remove) => remove())
  installed = []
  userPaletteWindow = await getWindowByLabel(PALETTE_WINDOW)
  installed.push($user.listen(onUserChange))
  if (userPaletteWindow) installed.push(await userPaletteWindow.listen<UserState>(SYNC_USER_STATE, onUserState))
}
