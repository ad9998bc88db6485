// The main router of the index page (windows "main" and "oauth-window").
// Routes that need a signed-in user send a signed-out page to "/sign_in";
// every settled navigation away from the search page tells the sidebar to
// empty its search box.
import {
  createRouter,
  createWebHashHistory,
  isNavigationFailure,
  NavigationFailureType,
  type RouteRecordRaw,
  type Router,
  type RouterHistory,
} from 'vue-router'
import { CLEAR_SEARCH_QUERY } from '@/windows/windowEvents'
import { $user, isSignedIn } from '@/state/user'

declare module 'vue-router' {
  interface RouteMeta {
    authenticationRequired?: boolean
    developmentOnly?: boolean
    namespace?: string
  }
}

// Each route comes with its view; views are loaded on the first navigation.
// The sign-in and single-sign-on pages need no sign-in and show no sidebar.
const authenticationRoute = (path: string, name: string, component: RouteRecordRaw['component']) =>
  ({ path, name, meta: { namespace: 'authentication', authenticationRequired: false }, component }) as RouteRecordRaw

export const GENERAL_ROUTES: RouteRecordRaw[] = [
  authenticationRoute('/sign_in', 'sign_in', () => import('@/views/authentication/SignIn.vue')),
  authenticationRoute('/sign_up', 'sign_up', () => import('@/views/authentication/SignUp.vue')),
  authenticationRoute('/oauth/success', 'oauth_success', () => import('@/views/authentication/OAuthSuccess.vue')),
  authenticationRoute('/oauth/failure', 'oauth_failure', () => import('@/views/authentication/OAuthFailure.vue')),
  authenticationRoute('/oauth/:provider', 'oauth', () => import('@/views/authentication/OAuth.vue')),
  {
    path: '/shortcuts/create',
    name: 'shortcuts-create',
    meta: { authenticationRequired: true },
    component: () => import('@/views/shortcuts/ShortcutNew.vue'),
  },
  {
    path: '/shortcuts/:public_id/edit',
    name: 'shortcuts-update',
    meta: { authenticationRequired: true },
    component: () => import('@/views/shortcuts/ShortcutEdit.vue'),
  },
  {
    path: '/apps',
    name: 'apps',
    meta: { authenticationRequired: true },
    component: () => import('@/views/apps/AppIndex.vue'),
  },
  {
    path: '/apps/:directive/',
    name: 'app',
    meta: { authenticationRequired: true },
    component: () => import('@/views/apps/AppShow.vue'),
  },
  {
    path: '/search',
    name: 'search',
    meta: { authenticationRequired: true },
    component: () => import('@/views/search/SearchIndex.vue'),
  },
  {
    path: '/settings',
    name: 'settings',
    meta: { authenticationRequired: true },
    component: () => import('@/views/settings/SettingsIndex.vue'),
  },
  {
    path: '/aliases',
    name: 'aliases',
    meta: { authenticationRequired: true },
    component: () => import('@/views/aliases/AliasIndex.vue'),
  },
  {
    path: '/sandbox',
    name: 'sandbox',
    meta: { authenticationRequired: false, developmentOnly: true },
    component: () => import('@/views/sandbox/SandboxIndex.vue'),
  },
  {
    path: '/splash',
    name: 'splash',
    meta: { authenticationRequired: false },
    component: () => import('@/views/SplashIndex.vue'),
  },
  {
    path: '/',
    name: 'shortcuts',
    meta: { authenticationRequired: true },
    component: () => import('@/views/shortcuts/ShortcutIndex.vue'),
  },
]

// The page's router, made by start-up.
export let generalRouter: Router

export function createGeneralRouter(
  routes: RouteRecordRaw[] = GENERAL_ROUTES,
  history: RouterHistory = createWebHashHistory(),
): Router {
  const router = createRouter({ history, routes })
  router.beforeEach((to) => {
    if (to.meta.authenticationRequired === true && to.name !== 'sign_in' && !isSignedIn($user.get())) {
      return '/sign_in'
    }
    return true
  })
  router.afterEach((to, _from, failure) => {
    const settled = !failure || isNavigationFailure(failure, NavigationFailureType.duplicated)
    if (settled && to.name !== 'search') window.dispatchEvent(new Event(CLEAR_SEARCH_QUERY))
  })
  generalRouter = router
  return router
}
