/// <reference types="vite/client" />
declare const __QUILLORA_COMMUNITY_ORIGIN__: string;
declare const __QUILLORA_VERSION__: string;
