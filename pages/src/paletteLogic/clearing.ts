// The palette's way back to its default state, and the test of whether it
// is already there.
import { $palette, PALETTE_MIN_HEIGHT } from '@/stores/palette'
import { $response, resetResponse } from '@/stores/response'
import { isDefaultSuggestionState, resetSuggestions } from '@/stores/suggestions'

/** Empties the input, the history position, the list and the answer. */
export function clearCLIState(): void {
  $palette.setKey('input', '')
  $palette.setKey('commandHistoryIndex', -1)
  $palette.setKey('windowHeight', PALETTE_MIN_HEIGHT)
  resetSuggestions()
  resetResponse()
}

/** Nothing typed, no answer held and the initial suggestions listed. */
export function isInputClear(text: string): boolean {
  return text === '' && $response.get().data === null && isDefaultSuggestionState()
}
