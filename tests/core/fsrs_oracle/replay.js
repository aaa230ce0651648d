// Replays review histories through the reference scheduler.
// argv[2]: the folder holding node_modules. stdin: a JSON array of
// { start: card | null, reviews: [{ grade, at }] } with times in ms since 1970;
// stdout: for each history, the card after each review.
'use strict';
const path = require('path');
const { fsrs, createEmptyCard, get_fuzz_range } = require(path.join(process.argv[2], 'node_modules', 'ts-fsrs'));

const scheduler = fsrs({ enable_fuzz: false });

function cardFrom(start, firstReview) {
    if (!start)
        return createEmptyCard(new Date(firstReview));
    return {
        due: new Date(start.due),
        stability: start.stability,
        difficulty: start.difficulty,
        elapsed_days: 0,
        scheduled_days: 0,
        learning_steps: start.step,
        reps: start.reps,
        lapses: start.lapses,
        state: start.state,
        last_review: new Date(start.lastReview),
    };
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', chunk => { input += chunk; });
process.stdin.on('end', () => {
    const request = JSON.parse(input);
    const histories = request.histories.map(history => {
        let card = cardFrom(history.start, history.reviews.length ? history.reviews[0].at : 0);
        return history.reviews.map(review => {
            card = scheduler.next(card, new Date(review.at), review.grade).card;
            return {
                state: card.state,
                stability: card.stability,
                difficulty: card.difficulty,
                due: card.due.getTime(),
                lastReview: card.last_review.getTime(),
                step: card.learning_steps,
                reps: card.reps,
                lapses: card.lapses,
            };
        });
    });
    const fuzzRanges = request.fuzz.map(f => get_fuzz_range(f.interval, f.elapsed, 36500));
    process.stdout.write(JSON.stringify({ histories, fuzzRanges }));
});
