// Running a command's action: validate it, send its request, and put the
// reply where the palette shows it.
import { errorText } from '@/lib/errors'
import { Command, isValidCommand } from '@/commands/Command'
import { paletteRouter } from '@/router/palette'
import { $response } from '@/stores/response'
import { addSuggestions, clearSuggestions } from '@/stores/suggestions'
import { performRequest } from './request'
// Imported under another name: `Response` alone would hide the browser's.
import type { Response as ActionResponse } from './Response'

export const ACTION_KINDS = ['get', 'post', 'put']

// Runs the command's action; answers whether its request was sent and
// answered. Validation failures and unfit actions end with a console line,
// leave `$response` as it was and answer false; a request that cannot be
// made at all rejects with its error.
export async function invoke(command: Command): Promise<boolean> {
  if (!command.isParsed()) await command.parsed()
  if (!(await isValidCommand(command))) {
    console.error('Unable to invoke the command: Validation failed.')
    return false
  }
  if (!ACTION_KINDS.includes((command.action as { kind?: string }).kind as string)) {
    console.error('Action does not have an appropriate kind.')
    return false
  }
  const response = await performRequest(command)
  if (!response) return false
  await handleResponse({ command, response })
  return true
}

// Replaces the palette's rows by those of a "suggestions" answer. An answer
// the action's parser cannot read leaves the list empty and says why.
export async function populateSuggestions(command: Command, response: ActionResponse): Promise<void> {
  clearSuggestions()
  try {
    addSuggestions(await response.constructSuggestions(command))
  } catch (error) {
    console.error('The answer gives no suggestions:', errorText(error))
  }
}

export async function handleResponse({ command, response }: { command: Command; response: ActionResponse }): Promise<void> {
  $response.setKey('status_code', response.status_code)
  $response.setKey('format', response.format)
  $response.setKey('data', response.data)
  if (response.format === 'suggestions') await populateSuggestions(command, response)
  // The developer page's window has a palette router too; its views are not shown there.
  await paletteRouter?.push(response.format === 'suggestions' ? '/' : '/response')
}
