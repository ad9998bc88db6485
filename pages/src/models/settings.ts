// The user's choices: the columns of the settings row whose id is 1.
import { logFailure } from '@/database/dialect'
import { firstMatch, insertRecords, updateWhere } from '@/database/statements'

// What the settings page says when the database did not take a choice.
export const NOT_SAVED = 'Could not save this setting. The stored one is shown.'

// Answers undefined, with the reason on the console, when nothing was stored.
export async function setSetting(key: string, value: unknown) {
  try {
    return await updateWhere('settings', { [key]: value }, 'id', 1)
  } catch (error) {
    logFailure(error)
    return undefined
  }
}

export async function getSetting(key: string): Promise<unknown> {
  try {
    const row = await firstMatch('settings', 'id', 1)
    return row ? row[key] : undefined
  } catch (error) {
    logFailure(error)
    return undefined
  }
}

// The settings row is made by no migration; the settings page makes it, with
// the columns' defaults, before its first write, so a choice is kept.
// Answers false, with the reason on the console, when it could not be made.
export async function ensureSettingsRow(): Promise<boolean> {
  try {
    if ((await firstMatch('settings', 'id', 1)) === undefined) await insertRecords('settings', { id: 1 })
    return true
  } catch (error) {
    logFailure(error)
    return false
  }
}

// Stores one setting, making the row first when there is none; false when
// the database did not take it.
export async function storeSetting(key: string, value: unknown): Promise<boolean> {
  return (await ensureSettingsRow()) && (await setSetting(key, value)) !== undefined
}
