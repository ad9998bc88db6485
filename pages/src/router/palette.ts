// The palette page's router. While the palette shows its form view, the
// process-wide accelerator "CmdOrCtrl+Enter" submits the form; any other
// view releases it.
import { createRouter, createWebHashHistory, type RouteRecordRaw, type Router, type RouterHistory } from 'vue-router'
import { emit } from '@/api/events'
import { isRegistered, register, unregister } from '@/api/globalShortcut'
import { SUBMIT_FORM_SHORTCUT } from '@/windows/windowEvents'

export const FORM_ACCELERATOR = 'CmdOrCtrl+Enter'

// Each view is loaded on the first navigation to it.
export const PALETTE_ROUTES: RouteRecordRaw[] = [
  {
    path: '/',
    name: 'palette',
    meta: { authenticationRequired: true },
    component: () => import('@/views/palette/SuggestionIndex.vue'),
  },
  {
    path: '/form/',
    name: 'form',
    meta: { authenticationRequired: true },
    component: () => import('@/views/palette/FormIndex.vue'),
  },
  {
    path: '/response/',
    name: 'response',
    meta: { authenticationRequired: true },
    component: () => import('@/views/palette/ResponseIndex.vue'),
  },
  {
    path: '/onboarding',
    name: 'onboarding',
    meta: { authenticationRequired: false },
    component: () => import('@/views/palette/OnboardingIndex.vue'),
  },
]

export let paletteRouter: Router

async function toggleFormAccelerator(destination: unknown) {
  try {
    if (await isRegistered(FORM_ACCELERATOR)) await unregister(FORM_ACCELERATOR)
    if (destination === 'form') {
      // Pressed and released alike: every report submits.
      await register(FORM_ACCELERATOR, () => void emit(SUBMIT_FORM_SHORTCUT).catch(console.error))
    }
  } catch (error) {
    console.error(error)
  }
}

export function createPaletteRouter(
  routes: RouteRecordRaw[] = PALETTE_ROUTES,
  history: RouterHistory = createWebHashHistory(),
): Router {
  const router = createRouter({ history, routes })
  router.beforeEach(async (to) => {
    await toggleFormAccelerator(to.name)
    return true
  })
  paletteRouter = router
  return router
}
