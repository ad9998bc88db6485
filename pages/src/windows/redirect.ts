// "vormix://window-redirect": the palette asks the main window to show one of
// its routes. Every index page logs it; only "main" acts.
import type { Event } from '@/api/events'
import { getCurrentWindow } from '@/api/window'
import { MAIN_WINDOW, WINDOW_REDIRECT } from './windowEvents'

export interface RedirectPayload {
  url?: unknown
}

// Only a location of the main router ("#/...") is applied; anything else in
// the payload could take the page away from the app's own content.
export function routerLocation(url: unknown): string | null {
  return typeof url === 'string' && url.startsWith('#') ? url : null
}

export function handleWindowRedirect(event: Event<RedirectPayload>) {
  console.group(WINDOW_REDIRECT)
  console.log(event)
  console.groupEnd()
  const current = getCurrentWindow()
  if (current.label !== MAIN_WINDOW) return
  void current.show().catch(console.error)
  void current.setFocus().catch(console.error)
  const location = routerLocation(event.payload?.url)
  if (location !== null) window.location.hash = location
}
