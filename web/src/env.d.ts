/// <reference types="vite/client" />
declare const __QUILLORA_COMMUNITY_ORIGIN__: string;
declare const __QUILLORA_VERSION__: string;
/** True only in pages built with the host's test hooks (never in a release build). */
declare const __QUILLORA_TEST_HOOKS__: boolean;
