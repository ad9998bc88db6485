// Which input the extensions' answers are for. Every new input, and every
// clearing of the palette (Escape, Enter on a row), starts a round; an
// extension answers for the round it was built in, and an answer that
// arrives once another round has begun is stale: it never reaches the list.
let round = 0

export function currentRound(): number {
  return round
}

export function startRound(): number {
  round += 1
  return round
}
