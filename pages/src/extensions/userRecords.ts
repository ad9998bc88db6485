// The user's records as the finders read them: afresh on every call, ordered
// by position where they have one.
import { Action } from '@/models/Action'
import { Alias } from '@/models/Alias'
import { App } from '@/models/App'
import { Parameter } from '@/models/Parameter'

export const allApps = () => App.all()
export const allActions = () => Action.all()
export const allAliases = () => Alias.all()
export const allParameters = () => Parameter.all()

/** Lowest position first; a missing position counts as 0; ties keep their order. */
export function byPosition<T extends { position?: number | null }>(list: T[]): T[] {
  return [...list].sort((a, b) => (a.position ?? 0) - (b.position ?? 0))
}

/** The image a row of this app shows: its direct image, else its image. */
export function appImage(app: App): string | undefined {
  return app.direct_image_url || app.image_url || undefined
}
