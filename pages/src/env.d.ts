/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

interface ImportMetaEnv {
  // The account service's origin, set by the build (VORMIX_ACCOUNT_ORIGIN).
  readonly VITE_ROOT_URL?: string
}
