// The main router's own table, each page replaced by a view that shows only
// its route's name: router tests then check the real paths, names and meta
// without loading the pages.
import { defineComponent, h } from 'vue'
import type { RouteRecordRaw } from 'vue-router'
import { GENERAL_ROUTES } from '@/router/general'

export const namedView = (name: string) => defineComponent({ name, render: () => h('p', name) })

export function mainRoutesWithNamedViews(): RouteRecordRaw[] {
  return GENERAL_ROUTES.map((route) => ({ ...route, component: namedView(String(route.name)) }) as RouteRecordRaw)
}
