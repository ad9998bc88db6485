// Start-up of every page, in this order; each step that waits for the host
// finishes before the next begins. The account service's origin comes
// first, so that nothing the steps start (the sign-in page signs in on
// mount) can reach the service before it is known.
import { createApp, type Component } from 'vue'
import { getAllWindows } from '@/api/window'
import { loadSearchEngine } from '@/extensions/webSearchSetting'
import { createGeneralRouter } from '@/router/general'
import { createPaletteRouter } from '@/router/palette'
import { startUpdateTimer } from '@/app/updates'
import { initPaletteStore } from '@/app/paletteSync'
import { installPaletteReactions } from '@/app/reactions'
import { initUserStore } from '@/app/userSync'

// The account service's origin, a build setting.
export const ACCOUNT_ORIGIN = (import.meta.env.VITE_ROOT_URL || 'http://localhost:3000').replace(/\/+$/, '')

declare global {
  interface Window {
    ROOT_URL: string
    OS?: string
  }
}

export type PageKind = 'index' | 'palette'

const logged = <T>(step: Promise<T>) => step.catch((error) => console.error(error))

export async function startPage(kind: PageKind, root: Component, element = '#app') {
  window.ROOT_URL = ACCOUNT_ORIGIN
  // 1. the user store with its window link, then the main router
  await logged(initUserStore())
  const generalRouter = createGeneralRouter()
  // 2. the palette router
  const paletteRouter = createPaletteRouter()
  // 3. the search engine setting
  await logged(loadSearchEngine())
  // 4. the palette store's reactions and its window link
  installPaletteReactions()
  await logged(initPaletteStore())
  // 5. the root, with its router
  const app = createApp(root)
  app.use(kind === 'index' ? generalRouter : paletteRouter)
  app.mount(element)
  // 6. the update timer: the first check comes 30 minutes from now
  startUpdateTimer()
  // 7. the list of windows
  await logged(getAllWindows())
  return app
}
