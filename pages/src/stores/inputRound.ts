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

// Which typing the input belongs to: from one clearing of the palette to the
// next. What a typing learnt may be kept for its later inputs.
let typing = 0

export function currentTyping(): number {
  return typing
}

/** A clearing: a new round, and the typing after it is a new one. */
export function startTyping(): number {
  typing += 1
  return startRound()
}
