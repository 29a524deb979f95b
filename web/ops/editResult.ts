// Results of edit operations. The result type lives in the model; the
// session's refusal text lives here with the operations.
export { editFail, editOk } from "../model";
export type { EditFailure, EditFailureCode, EditResult, EditSuccess } from "../model";

export const READ_ONLY_MESSAGE = "View only — you can't change this sequence";
